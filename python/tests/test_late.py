import pytest

import quorl


def walk(obj, depth=0):
    """Reaches every member of the object's table by name with empty
    arguments; returns the number of members reached."""
    late = quorl.late(obj)
    table = quorl.late(obj).Members()
    reached = 0
    for name in table:
        try:
            value = getattr(late, name)
            if isinstance(value, quorl.LateMethod):
                value(*[quorl.Empty] * late.Member(name)["required"])
            elif isinstance(value, quorl.LateBound) and depth == 0:
                reached += walk(value.__object__, depth + 1)
            reached += 1
        except quorl.Error as e:
            # The member's own errors are fine: the call reached it.
            assert e.number not in (438, 450), e.description
            reached += 1
    return reached


def test_every_member_of_every_class_is_reached_by_name(site):
    total = 0
    for info in quorl.ClassTable():
        total += walk(quorl.CreateObject(info.prog_id))
    assert total > 400


def test_properties_methods_and_default_members_by_name(site):
    exam = quorl.Exam()
    late = quorl.late(exam)
    late.title = "Final"  # letter case ignored
    assert exam.Title == "Final" and late.TITLE == "Final"
    late.Prefs.TimeLimit = 45  # objects come back late-bound
    assert exam.Prefs.TimeLimit == 45
    q = quorl.Question()
    q.ID = "Q1"
    late.Questions.Add(q, "Q1")
    assert late.Questions(1).ID == "Q1"  # the default member: Item, 1-based
    assert late.Questions("q1").__object__ is q
    assert late.Questions.Count == 1
    assert late.Save("final_qvxm.xml") is True
    assert late.Invoke("Delete", "final_qvxm.xml") is True
    assert late.GetProperty("Title") == "Final"
    late.PutProperty("ExamID", "E1")
    assert exam.ExamID == "E1"


def test_late_errors_have_their_numbers():
    late = quorl.late(quorl.Exam())
    with pytest.raises(quorl.Error) as e:
        late.Nope
    assert e.value.number == 438
    assert e.value.description == "Object doesn't support this property or method: Exam.Nope"
    with pytest.raises(quorl.Error) as e:
        late.Load("only one")
    assert e.value.number == 450
    assert e.value.description == "Wrong number of arguments or invalid property assignment: Exam.Load"
    with pytest.raises(quorl.Error) as e:
        late.Load = 1
    assert e.value.number == 450
    with pytest.raises(AttributeError):
        late.__len__


def test_by_reference_arguments_come_back_late_bound_too():
    late = quorl.late(quorl.Student())
    assert late.Validate(quorl.Null, quorl.Empty, quorl.Empty) == (False, 636, "Username is required")
    assert late.Invoke("Validate", quorl.Null, 0, "") == (False, 636, "Username is required")
