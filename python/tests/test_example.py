import os
import subprocess
import sys

import quorl

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python", "list_exams.py")


def test_the_example_lists_a_folders_exams_with_their_summaries(site):
    exam = quorl.Exam()
    exam.Title = "Final"
    exam.Prefs.TimeLimit = 40
    for i in ("Q1", "Q2"):
        q = quorl.Question()
        q.ID = i
        exam.Questions.Add(q, i)
    exam.Save(str(site / "final_qvxm.xml"))
    exam.StudentID, exam.PctCorrect = "S1", 50
    exam.Save(str(site / quorl.ExamAttemptFileName("final_qvxm.xml", "S1", 1)))
    out = subprocess.run([sys.executable, EXAMPLE, str(site.path)], capture_output=True, text=True,
                         env=dict(os.environ), check=True).stdout
    assert out.splitlines() == [
        "Final (final_qvxm.xml)",
        "  questions: 2",
        "  time limit: 40 minutes",
        "  attempts: 1",
        "    final_qvxm_S1_01.xml: 50 % correct",
    ]
