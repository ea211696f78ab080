// A site's documents for the analysis tests (library, tool and results
// pages), written into one folder as a site keeps them: textbooks.xml (TB1
// "Word Basics" and TB2 without a title), objectives.xml (O1 referring to
// TB1 pages 12-15, O2 without references), questionpool.xml (Q1..Qk, Qi
// testing the objective given for it), the definition final_qvxm.xml
// ("Final exam", Q1..Qk), roster.xml and each row's first attempt.
//
// The roster lists every row's student in course C1, section A, then sX of
// section B (with an attempt, all wrong) and sY of section A (without one).
// An attempt holds every question; when a row leaves some out ('-') the
// attempt sets random order with a limit of the questions shown, and the
// questions not shown come after it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct SiteRow {
  std::string student;  // the StudentID
  std::string answers;  // per question: '1' right, '0' wrong, '-' not shown
};

void WriteAnalysisSite(const std::filesystem::path& dir, const std::vector<SiteRow>& rows,
                       const std::vector<std::string>& objective_of);
