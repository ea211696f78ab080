import datetime

import pytest

import quorl


def test_null_and_empty_are_singletons_distinct_from_none():
    assert quorl.Null is not quorl.Empty
    assert repr(quorl.Null) == "quorl.Null" and repr(quorl.Empty) == "quorl.Empty"
    handle = quorl.FileSystemObjectHandle()
    for value in (quorl.Null, quorl.Empty, None, True, 7, 2.5, "text"):
        handle.fsoHandle = value
        assert handle.fsoHandle is value or handle.fsoHandle == value
        assert type(handle.fsoHandle) is type(value)


def test_none_is_nothing_for_object_arguments():
    exam = quorl.Exam()
    exam.SetPreferences(None)  # a new set, its Inherited cleared
    assert exam.Prefs.Inherited is False
    reference = quorl.Reference()
    assert reference.TextBook is None


def test_dates_are_datetimes_both_ways():
    task = quorl.Task()
    assert task.CompletionDate == datetime.datetime(1899, 12, 30)  # the zero date
    task.CompletionDate = datetime.datetime(2026, 1, 5, 15, 4, 5)
    assert task.CompletionDate == datetime.datetime(2026, 1, 5, 15, 4, 5)
    assert quorl.DateText(task.CompletionDate) == "1/5/2026 3:04:05 PM"
    task.CompletionDate = datetime.date(2026, 2, 1)
    assert task.CompletionDate == datetime.datetime(2026, 2, 1)
    handle = quorl.FileSystemObjectHandle()
    handle.fsoHandle = datetime.datetime(2026, 3, 4, 12, 0)
    assert handle.fsoHandle == datetime.datetime(2026, 3, 4, 12, 0)


def test_in_out_arguments_come_back_in_a_tuple():
    student = quorl.Student()  # no user name
    assert student.Validate(quorl.Null, quorl.Empty, quorl.Empty) == (False, 636, "Username is required")
    assert quorl.Security().Login("/srv/site") == (True, "/srv/site")
    ok, save_dir = quorl.LessonMenu().Load("missing_lm.xml", "", quorl.Null, "", "results")
    assert (ok, save_dir) == (False, "results")
    roster = quorl.Students()
    a, b = quorl.Student(), quorl.Student()
    a.LastName, b.LastName = "Bell", "Ames"
    (ordered,) = roster.Selectionsort([a, b], "LastName", "", "")
    assert [s.LastName for s in ordered] == ["Ames", "Bell"]


def test_errors_carry_number_source_and_description():
    c = quorl.Exam().Questions
    q = quorl.Question()
    c.Add(q, "Q1")
    cases = [
        (lambda: c.Add(quorl.Question(), "q1"), 457, "This key is already associated with an element of this collection"),
        (lambda: c.Item(2), 9, "Subscript out of range"),
        (lambda: c.Item("Q2"), 5, "Invalid procedure call or argument"),
        (lambda: quorl.EncryptPassword("x" * 257), 9, "Subscript out of range"),
        (lambda: quorl.ToInteger("40000"), 6, "Overflow: 40000"),
    ]
    for call, number, description in cases:
        with pytest.raises(quorl.Error) as e:
            call()
        assert (e.value.number, e.value.source) == (number, "Quorl")
        assert e.value.description.startswith(description)
        assert str(e.value) == e.value.description
    assert issubclass(quorl.Error, Exception)
    raised = quorl.Error(5, "script", "by hand")
    assert (raised.number, raised.source, raised.description) == (5, "script", "by hand")


def test_object_errors_have_the_object_error_base():
    pool = quorl.TaskPool()
    node = quorl.XMLNode.Parse("<taskPool><task><id>T1</id></task></taskPool>")
    with pytest.raises(quorl.Error) as e:
        pool.LoadFromXMLNode(node, quorl.Null)
    assert e.value.number == quorl.kObjectError + 623
    assert e.value.source == "TaskPool.LoadFromXMLNode"


def test_a_python_message_handler_is_called_from_a_blocking_member(site):
    live = quorl.VellardLiveEx()  # no course server to reach: five tries, the student told between
    assert live.Save("") is False
    assert site.messages, "the handler was not called"
