import pytest

import quorl

CLASSES = quorl.ClassTable()


def test_the_class_table_has_every_class():
    assert len(CLASSES) == 36
    assert CLASSES[0].prog_id == "QuorlLorvix.ExamList"


@pytest.mark.parametrize("info", CLASSES, ids=lambda c: c.name)
def test_every_class_is_made_by_its_prog_id_and_directly(info):
    obj = quorl.CreateObject(info.prog_id)
    cls = getattr(quorl, info.name)
    assert type(obj) is cls
    assert obj.ClassName() == info.name
    assert type(cls()) is cls
    assert type(quorl.CreateObject(info.prog_id.upper())) is cls  # letter case ignored


@pytest.mark.parametrize("info", CLASSES, ids=lambda c: c.name)
def test_every_member_is_there_under_its_own_name(info):
    obj = quorl.CreateObject(info.prog_id)
    missing = [name for name in quorl.late(obj).Members() if not hasattr(obj, name)]
    assert missing == []


def test_an_unknown_prog_id_raises_429():
    with pytest.raises(quorl.Error) as e:
        quorl.CreateObject("QuorlLorvix.Nothing")
    assert e.value.number == 429
    assert e.value.source == "Quorl"
    assert e.value.description == "ActiveX component can't create object: QuorlLorvix.Nothing"


def test_classes_outside_the_table_are_there_too():
    for name in ["FileSystemObject", "ItemAnalysis", "QuestionAnalysis", "ObjectiveAnalysis", "XMLNode",
                 "Outbox", "OutboxEntry", "StudentScore", "ReviewItem", "ManualClock", "CourseRecord"]:
        assert hasattr(quorl, name), name
    assert issubclass(quorl.VellardExam, quorl.CourseRecord)
    handle = quorl.FileSystemObjectHandle()
    assert isinstance(handle.fsoHandle, quorl.FileSystemObject)


def test_docstrings_come_from_the_headers():
    assert "Fetches the document" in quorl.Exam.Load.__doc__
    assert "ordered selection of questions" in quorl.Exam.__doc__
    assert "digest" in quorl.EncryptPassword.__doc__
    assert "quorl.Null" in quorl.Exam.Load.__doc__
    assert "Variant::" not in quorl.Exam.Load.__doc__
