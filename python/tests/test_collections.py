import pytest

import quorl


def questions(*ids):
    exam = quorl.Exam()
    for i in ids:
        q = quorl.Question()
        q.ID = i
        exam.Questions.Add(q, i)
    return exam


def test_python_protocol_beside_the_object_models_members():
    exam = questions("Q1", "Q2", "Q3")
    c = exam.Questions
    assert len(c) == c.Count == 3
    assert c[0].ID == c.Item(1).ID == "Q1"  # 0-based beside 1-based
    assert c[-1].ID == "Q3"
    assert c["q2"].ID == c.Item("Q2").ID == "Q2"  # keys ignore letter case
    assert "Q3" in c and "Q9" not in c
    assert c[1] in c and quorl.Question() not in c
    assert [q.ID for q in c] == ["Q1", "Q2", "Q3"]
    assert c.keys() == ["Q1", "Q2", "Q3"]
    with pytest.raises(IndexError):
        c[3]
    with pytest.raises(KeyError):
        c["Q9"]
    del c[0]
    c.Remove("Q3")
    assert [q.ID for q in c] == ["Q2"]
    assert c.Exists("q2")


def test_changes_from_python_reach_the_library_and_back(site):
    exam = questions("Q1", "Q2")
    exam.Title = "Final"
    exam.Save("final_qvxm.xml")
    again = quorl.Exam()
    assert again.Load("final_qvxm.xml", quorl.Null)
    assert [q.ID for q in again.Questions] == ["Q1", "Q2"]
    again.Questions.Remove(1)
    again.Save("final_qvxm.xml")
    third = quorl.Exam()
    third.Load("final_qvxm.xml", quorl.Null)
    assert [q.ID for q in third.Questions] == ["Q2"]


def test_text_collections_and_dictionaries():
    q = quorl.Question()
    q.Answers.Add("yes")
    q.Answers.Add("no")
    assert list(q.Answers) == ["yes", "no"] and "no" in q.Answers and q.Answers[-1] == "no"
    q.BGImages.Add("step 1", "one.png")
    q.BGImages["step 2"] = "two.png"
    assert len(q.BGImages) == q.BGImages.Count == 2
    assert list(q.BGImages) == q.BGImages.Keys() == ["step 1", "step 2"]
    assert q.BGImages.Item("step 2") == q.BGImages["step 2"] == "two.png"
    assert "step 1" in q.BGImages and "Step 1" not in q.BGImages  # dictionary keys keep letter case
    assert q.BGImages.items() == [("step 1", "one.png"), ("step 2", "two.png")]
    del q.BGImages["step 1"]
    assert q.BGImages.values() == ["two.png"]
    box = quorl.DialogBox()
    box.SetValues(3, "OK")
    q.DialogBoxes.Add("step 1", box)
    assert q.DialogBoxes["step 1"] is box


def test_a_collection_shared_between_objects_is_one_object():
    pool = quorl.TaskPool()
    task = quorl.Task()
    task.ID = "T1"
    pool.Tasks.Add(task, "T1")
    clone = task.Clone()
    assert clone.References is task.References or clone.References == task.References
    shared = quorl.QuestionCollection()
    a, b = quorl.Exam(), quorl.Exam()
    a.Questions = shared
    b.Questions = shared
    a.Questions.Add(quorl.Question(), "Q1")
    assert len(b.Questions) == 1
