"""A save and load round trip of each kind of document, from Python."""
import datetime

import pytest

import quorl


def textbooks():
    books = quorl.TextBooks()
    b = quorl.TextBook()
    b.ID, b.Title, b.Author = "B1", "Basics", "Ames"
    books.TextBooks.Add(b, "B1")
    return books


def objectives():
    objs = quorl.Objectives()
    o = quorl.Objective()
    o.ID, o.Module, o.Label = "O1", "Writer", "Open a file"
    objs.Objectives.Add(o, "O1")
    return objs


def taskpool():
    pool = quorl.TaskPool()
    t = quorl.Task()
    t.ID, t.Name, t.BaseHREF = "T1", "Open", "http://example.invalid/t1/"
    t.SetObjectiveID("O1")
    pool.Tasks.Add(t, "T1")
    return pool


def questionpool():
    pool = quorl.QuestionPool()
    q = quorl.Question()
    q.ID, q.Text = "Q1", "Open the file."
    q.SetObjectiveID("O1")
    q.SetTaskID("T1")
    q.Answers.Add("ok")
    pool.Questions.Add(q, "Q1")
    return pool


def courses():
    c = quorl.Courses()
    cid = c.AddCourse("Office basics")
    c.Courses[cid].AddSection("Morning")
    return c


def exam():
    e = quorl.Exam()
    e.Title, e.ExamID, e.PctCorrect = "Final", "E1", 50.0
    e.Prefs.TimeLimit = 45
    q = quorl.Question()
    q.ID, q.Correct = "Q1", 1
    e.Questions.Add(q, "Q1")
    a = quorl.ExamAssignment()
    a.CourseID, a.SectionID = "0", "1"
    e.ExamAssignments.Add(a)
    return e


def lesson():
    l = quorl.Lesson()
    l.Title, l.LessonID = "Intro", "L1"
    t = quorl.Task()
    t.ID = "T1"
    t.CompletionDate = datetime.datetime(2026, 1, 5, 10, 0)
    l.Tasks.Add(t, "T1")
    return l


def roster():
    s = quorl.Students()
    st = quorl.Student()
    st.StudentID, st.FirstName, st.LastName, st.UserName = "S1", "Ada", "Ames", "ada"
    st.SetPassword("secret")
    s.Students.Add(st, "S1")
    return s


def live_results():
    r = quorl.LiveExResults()
    r.Title, r.ExamID, r.StudentID = "Live", "X1", "S1"
    sc = quorl.LiveExScore()
    sc.ID, sc.Correct, sc.Attempts = "1", True, 2
    r.Scores.Add(sc, "1")
    return r


def prefs():
    p = quorl.Preferences()
    p.TimeLimit, p.StartDate = 50, "1/2/2026"
    p.SetPassword("pw")
    return p


def exam_list():
    l = quorl.ExamList()
    l.Title = "Term"
    l.Prefs.TimeLimit = 20
    return l


def lesson_menu():
    m = quorl.LessonMenu()
    m.Title = "Menu"
    t = quorl.Tutorial()
    t.Title = "Part one"
    lesson = quorl.Lesson()
    lesson.LessonFilename = "intro_qvl.xml"
    t.Lessons.Add(lesson)
    m.Tutorials.Add(t)
    return m


def vellard_exam():
    v = quorl.VellardExam()
    v.CourseID, v.courseName, v.StudentID = "C1", "Office", "S1"
    v.theExam.Title = "Final"
    return v


def vellard_lesson():
    v = quorl.VellardLesson()
    v.CourseID, v.StudentID = "C1", "S1"
    v.theLesson.Title = "Intro"
    return v


def vellard_live():
    v = quorl.VellardLiveEx()
    v.CourseID, v.ExamID, v.StudentID, v.Score = "C1", "X1", "S1", 75.0
    return v


# name, file, build, load into a fresh object, check the loaded object
KINDS = [
    ("Preferences", "prefs.xml", prefs, lambda o, f: o.Load(f),
     lambda o: (o.TimeLimit, o.StartDate, o.hasPassword, o.CheckPassword("pw")) == (50, "1/2/2026", True, True)),
    ("TextBooks", "books.xml", textbooks, lambda o, f: o.Load(f),
     lambda o: [(b.ID, b.Title, b.Author) for b in o.TextBooks] == [("B1", "Basics", "Ames")]),
    ("Objectives", "objectives.xml", objectives, lambda o, f: o.Load(f, quorl.Null),
     lambda o: [(x.ID, x.Module, x.Label) for x in o.Objectives] == [("O1", "Writer", "Open a file")]),
    ("TaskPool", "tasks.xml", taskpool, lambda o, f: o.Load(f, quorl.Null),
     lambda o: [(t.ID, t.Objective.ID) for t in o.Tasks] == [("T1", "O1")]),
    ("QuestionPool", "questions.xml", questionpool, lambda o, f: o.Load(f, quorl.Null, quorl.Null),
     lambda o: [(q.ID, q.Task.ID, list(q.Answers)) for q in o.Questions] == [("Q1", "T1", ["ok"])]),
    ("Courses", "classes.xml", courses, lambda o, f: o.Load(f, quorl.Null),
     lambda o: [(c.Name, [s.Name for s in c.Sections]) for c in o.Courses] == [("Office basics", ["Morning"])]),
    ("Exam", "final_qvxm.xml", exam, lambda o, f: o.Load(f, quorl.Null),
     lambda o: (o.Title, o.Prefs.TimeLimit, [q.ID for q in o.Questions], o.Questions[0].Correct,
                [a.SectionID for a in o.ExamAssignments]) == ("Final", 45, ["Q1"], 1, ["1"])),
    ("ExamList", "term_qvxl.xml", exam_list, lambda o, f: o.Load(f, ""),
     lambda o: (o.Title, o.Prefs.TimeLimit, o.ExamListFilename) == ("Term", 20, "term_qvxl.xml")),
    ("Lesson", "intro_qvl.xml", lesson, lambda o, f: o.Load(f, quorl.Null),
     lambda o: (o.Title, [(t.ID, t.CompletionDate) for t in o.Tasks])
     == ("Intro", [("T1", datetime.datetime(2026, 1, 5, 10, 0))])),
    ("LessonMenu", "menu_lm.xml", lesson_menu, lambda o, f: o.Load(f, quorl.Null, quorl.Null, "", "")[0],
     lambda o: [(t.Title, [l.LessonFilename for l in t.Lessons]) for t in o.Tutorials]
     == [("Part one", ["intro_qvl.xml"])]),
    ("Students", "students.xml", roster, lambda o, f: o.Load(f, quorl.Null),
     lambda o: [(s.StudentID, s.UserName, s.CheckPassword("secret")) for s in o.Students] == [("S1", "ada", True)]),
    ("LiveExResults", "live.xml", live_results, lambda o, f: o.Load(f),
     lambda o: (o.Title, [(s.ID, s.Correct, s.Attempts) for s in o.Scores]) == ("Live", [("1", True, 2)])),
    ("VellardExam", "vexam.xml", vellard_exam, lambda o, f: o.Load(f, quorl.Null),
     lambda o: (o.CourseID, o.StudentID, o.theExam.Title) == ("C1", "S1", "Final")),
    ("VellardLesson", "vlesson.xml", vellard_lesson, lambda o, f: o.Load(f, quorl.Null),
     lambda o: (o.CourseID, o.theLesson.Title) == ("C1", "Intro")),
    ("VellardLiveEx", "vlive.xml", vellard_live, lambda o, f: o.Load(f),
     lambda o: (o.CourseID, o.ExamID, o.Score) == ("C1", "X1", 75.0)),
]


@pytest.mark.parametrize("kind", KINDS, ids=lambda k: k[0])
def test_a_document_saved_from_python_loads_back(site, kind):
    name, filename, build, load, check = kind
    original = build()
    save_args = (filename, quorl.Null) if name == "Students" else (filename,)
    assert original.Save(*save_args) is not False
    assert (site / filename).exists()
    loaded = getattr(quorl, name)()
    assert load(loaded, str(site / filename)) is True
    assert check(loaded), name
