#!/usr/bin/python3
"""Lists the exams of a folder (a local folder or an object-server URL) and
prints a summary of each: its title, questions, time limit and the
students' attempts with their scores.

Usage: list_exams.py FOLDER
"""
import sys

import quorl


def main(folder):
    folder = quorl.WithTrailingSlash(folder)
    finder = quorl.Exam()
    exams = finder.GetExams(folder, quorl.ExamTypes.Raw)
    if len(exams) == 0:
        print("no exams in", folder)
        return 0
    # Every student attempt of the folder, grouped by the exam it is an attempt at.
    attempts = {}
    for info in finder.GetExamInfo(folder, "", quorl.ExamTypes.Student):
        definition = info.filename.split("_qvxm_")[0] + "_qvxm.xml"
        attempts.setdefault(definition, []).append(info)
    for entry in exams:
        exam = quorl.Exam()
        if not exam.Load(entry.Directory + entry.filename, quorl.Null):
            print(f"{entry.filename}: does not load")
            continue
        prefs = exam.Prefs
        print(f"{exam.Title} ({entry.filename})")
        print(f"  questions: {len(exam.Questions)}"
              + (f", {prefs.RandomQuestionLimit} drawn at random" if prefs.RandomQuestionOrder else ""))
        print(f"  time limit: {prefs.TimeLimit} minutes")
        taken = attempts.get(entry.filename, [])
        print(f"  attempts: {len(taken)}")
        for info in taken:
            print(f"    {info.filename}: {info.PctCorrect:g} % correct")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(sys.argv[1]))
    except quorl.Error as e:
        print(f"error {e.number} ({e.source}): {e.description}", file=sys.stderr)
        sys.exit(1)
