// The HTML report opened in a real headless browser: the figures the browser
// finds on the page (tables and charts) are the JSON report's of the same run,
// names that look like markup stay text, and the page loads nothing from
// outside. Without Chromium the test is skipped, except in CI where it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/PgTestSupport.h"

namespace qx {
namespace {

using test::Qxprog;
using Json = nlohmann::json;

// Two stations (one named like markup), three slots, retries and failures of several kinds.
void WriteJournal(const std::string& path) {
  // Writes 40 boards. Every fourth one gets two attempts, which makes 50 lines. A last attempt
  // passes unless the board's number divides by 8: board 4 fails and then passes, board 8 fails
  // twice, board 5 passes at once.
  std::ofstream out(path);
  const char* kinds[] = {"refused", "vanished", "checksum_mismatch", "refused"};
  for (int board = 0; board < 40; ++board) {
    // The even boards' station holds all five characters that HTML escapes, so a missed escape
    // shows up in the comparisons below.
    const std::string host = board % 2 ? "st-a" : "st<b>&\"'x";
    const std::string slot = "Port_#000" + std::to_string(1 + board % 3) + ".Hub_#0001";
    const int attempts = board % 4 == 0 ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const bool passed = attempt + 1 == attempts && board % 8 != 0;
      char time[32];
      // Twelve boards to an hour, five minutes apart, with a retry one minute later: board 16 gets
      // 08:20 and 08:21. The 40 boards fill the hours 07 to 10, and the minutes stay below 60.
      std::snprintf(time, sizeof time, "2026-12-17T%02d:%02d:00Z", 7 + board / 12, (board % 12) * 5 + attempt);
      Json r = {{"time", time}, {"host", host}, {"serial", "SN" + std::to_string(board)},
                {"pid", "2404"}, {"result", passed ? "pass" : "fail"}, {"seconds", 1.5 + board * 0.013},
                {"job_name", "j1"}, {"location", slot}};
      if (!passed) r["failure"] = kinds[board % 4];
      out << r.dump() << "\n";
    }
  }
}

// Gives the first executable of that name in PATH's order, or an empty string when there is none
// or PATH is not set. Empty entries, which a shell takes as the current folder, are skipped.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  return "";
}

// Turns the page's entities back into characters, so that st&lt;b&gt; compares equal to the raw
// name in the JSON.
std::string Unescaped(std::string text) {
  for (const auto& [entity, c] : std::map<std::string, std::string>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, entity.size(), c);
  return text;
}

// Attribute name to value of each element whose first attribute is `first`, in page order.
std::vector<std::map<std::string, std::string>> Marks(const std::string& dom, const std::string& tag,
                                                      const std::string& first) {
  std::vector<std::map<std::string, std::string>> marks;
  // `first` has to be the element's first attribute, right after the tag. The match ends at the
  // first '>', so a value must carry that character as an entity.
  const std::regex element("<" + tag + " (" + first + "=\"[^>]*)>");
  const std::regex attribute("([a-z-]+)=\"([^\"]*)\"");
  // `end` is an empty iterator and marks the end of this loop and of the inner one.
  for (std::sregex_iterator it(dom.begin(), dom.end(), element), end; it != end; ++it) {
    std::map<std::string, std::string> mark;
    // Held in a named string because the inner iterator keeps pointing into it; a temporary would
    // be gone by then.
    const std::string attributes = (*it)[1];
    for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a)
      mark[(*a)[1]] = Unescaped((*a)[2]);
    marks.push_back(mark);
  }
  return marks;
}

// Each table row: its section and name, and the figures of its cells as the page shows them.
struct PageRow {
  // `name` is from the row's data attribute and `shownName` from the heading a reader sees; the
  // test compares both with the JSON.
  std::string section, name, shownName;
  std::map<std::string, std::string> figures;
};
std::vector<PageRow> TableRows(const std::string& dom) {
  std::vector<PageRow> rows;
  // The dot does not match a line end, so a row has to stand on one line to be found. The lazy
  // match stops at the first closing tag and keeps two rows from being taken as one.
  const std::regex row("<tr data-section=\"([^\"]*)\" data-name=\"([^\"]*)\"><th>([^<]*)</th>(.*?)</tr>");
  const std::regex cell("<td class=\"figure\" data-figure=\"([a-z_]+)\">([^<]*)</td>");
  for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it) {
    PageRow r{(*it)[1], Unescaped((*it)[2]), Unescaped((*it)[3]), {}};
    const std::string cells = (*it)[4];
    // Figures stay text, since their number of decimals is needed later to tell how exact they
    // claim to be.
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c) r.figures[(*c)[1]] = (*c)[2];
    rows.push_back(r);
  }
  return rows;
}

// A figure as shown (1234, 94.5%, 12.3, -) against the JSON's, to the page's precision.
void ExpectShown(const std::string& shown, const Json& value, const std::string& what) {
  // A value that does not exist must be shown as a dash, not as 0.
  if (value.is_null()) {
    EXPECT_EQ(shown, "-") << what;
  } else if (value.is_number_integer()) {
    EXPECT_EQ(shown, std::to_string(value.get<long long>())) << what;
  } else {
    // Everything else needs a decimal point. "94.5%" has one decimal, so the JSON's value may
    // differ by half of that place, 0.05: 94.46 fits and 94.44 does not.
    const std::size_t dot = shown.find('.');
    ASSERT_NE(dot, std::string::npos) << what << ": " << shown;
    // Without a sign after the digits the search finds nothing, and min takes the text's length
    // instead: "12.3" also has one decimal.
    const std::size_t digitsEnd = std::min(shown.find_first_not_of("0123456789", dot + 1), shown.size());
    const std::size_t decimals = digitsEnd - dot - 1;
    // stod stops at the percent sign. The small addition allows for rounding in the floating-point
    // sum when a value lies right on the limit.
    EXPECT_NEAR(std::stod(shown), value.get<double>(), 0.5 * std::pow(10.0, -double(decimals)) + 1e-9)
        << what << ": " << shown;
  }
}

// Starts the browser through the shell with a profile inside the test's folder, so the user's own
// profile is not touched. Paths go into single quotes and must not contain one; `arguments` is
// passed as it is, quoted by the caller.
class Browser {
 public:
  Browser(std::string program, std::string folder) : m_program(std::move(program)), m_folder(std::move(folder)) {}
  // Chromium's own sandbox needs an unprivileged user; the page is ours and runs no script.
  bool Run(const std::string& arguments, const std::string& out) const {
    const std::string command = "timeout 180 '" + m_program + "' --headless --disable-gpu --no-first-run" +
                                (::geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir='" + m_folder +
                                "/profile' " + arguments + " >'" + out + "' 2>'" + m_folder + "/browser.err'";
    // A browser that hangs is ended after 180 seconds, and `timeout` then exits with a code other
    // than 0, so that counts as a failure too. browser.err is written anew on each run and holds
    // the messages of the last one.
    return std::system(command.c_str()) == 0;
  }

 private:
  std::string m_program, m_folder;
};

// One run of the report gives both the JSON on its output and the HTML file, so any difference
// between them lies in the page and not in the data.
TEST(ReportPageTest, BrowserShowsTheJsonReportsFigures) {
  const std::string chromium = FindOnPath("chromium");
  if (chromium.empty()) {
    if (std::getenv("CI")) FAIL() << "chromium is not installed (Debian package chromium; scripts/setup.sh)";
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): the report page is not checked";
  }
  const std::string folder = test::WorkFolder("report-page");
  WriteJournal(folder + "/line.jsonl");
  Qxprog report(folder, {"report", "--records", "line.jsonl", "--tz", "UTC", "--json", "--html", "report.html"});
  ASSERT_EQ(report.Wait(), 0) << report.Err();
  const Json json = Json::parse(report.Out());

  const std::string page = test::ReadAll(folder + "/report.html");
  // Checked in the file as written, before a browser has parsed it. The text is searched for
  // anything that could load from elsewhere, so even a harmless mention of such a text would fail.
  for (const char* outside : {"http:", "https:", "src=", "<script", "<link", "url("})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;

  const Browser browser(chromium, folder);
  ASSERT_TRUE(browser.Run("--dump-dom 'file://" + folder + "/report.html'", folder + "/dom.html"))
      << test::ReadAll(folder + "/browser.err");
  ASSERT_TRUE(browser.Run("--hide-scrollbars --window-size=1200,2400 --screenshot='" + folder +
                              "/report.png' 'file://" + folder + "/report.html'",
                          folder + "/screenshot.out"))
      << test::ReadAll(folder + "/browser.err");
  // The picture is not compared with another; its size merely shows that the browser drew a page.
  EXPECT_GT(test::ReadAll(folder + "/report.png").size(), 10000u);
  const std::string dom = test::ReadAll(folder + "/dom.html");
  EXPECT_NE(dom.find("hours in UTC"), std::string::npos);

  // Every table row of the page is a group of the JSON report, with its figures.
  std::map<std::pair<std::string, std::string>, PageRow> rows;
  // Two rows with the same section and name would fall together here, and the count of groups
  // below would not come out.
  for (const auto& row : TableRows(dom)) rows[{row.section, row.name}] = row;
  // The 1 is the row for all records; the other sections add their groups as they are checked.
  std::size_t groups = 1 + json["failures"].size();
  const auto expectRow = [&](const std::string& section, const std::string& name, const Json& figures) {
    const auto it = rows.find({section, name});
    ASSERT_NE(it, rows.end()) << section << " " << name;
    EXPECT_EQ(it->second.shownName, name);
    EXPECT_FALSE(it->second.figures.empty());
    // Goes through the figures the page shows. One that the JSON does not have makes at() throw,
    // which fails the test, while a figure that is in the JSON alone goes unnoticed.
    for (const auto& [figure, shown] : it->second.figures)
      ExpectShown(shown, figures.at(figure), section + " " + name + " " + figure);
  };
  expectRow("all", "all", json["all"]);
  for (const auto& [section, key] : std::map<std::string, std::string>{
           {"stations", "station"}, {"jobs", "job"}, {"products", "product"}, {"slots", "slot"}, {"hours", "hour"}}) {
    groups += json[section].size();
    for (const auto& group : json[section]) expectRow(section, group[key], group);
  }
  EXPECT_TRUE(rows.count({"stations", "st<b>&\"'x"}));
  // The checks above find each JSON group on the page; equal counts then rule out a row that the
  // JSON knows nothing about.
  EXPECT_EQ(rows.size(), groups);
  for (const auto& failure : json["failures"]) {
    const auto it = rows.find({"failures", failure["kind"]});
    ASSERT_NE(it, rows.end()) << failure;
    EXPECT_EQ(it->second.figures.at("count"), std::to_string(failure["count"].get<int>()));
  }

  // The charts: a bar per hour, the failures most first, a cell per station and slot.
  const auto hours = Marks(dom, "g", "data-hour");
  // The sizes have to match before the loop uses one index for both lists. The bars must also
  // stand in the JSON's order.
  ASSERT_EQ(hours.size(), json["hours"].size());
  for (std::size_t i = 0; i < hours.size(); ++i) {
    EXPECT_EQ(hours[i].at("data-hour"), json["hours"][i]["hour"]);
    EXPECT_EQ(hours[i].at("data-burns"), std::to_string(json["hours"][i]["attempts"].get<int>()));
    ExpectShown(hours[i].at("data-yield"), json["hours"][i]["yield_percent"], "hour yield");
  }
  const auto kinds = Marks(dom, "g", "data-kind");
  ASSERT_EQ(kinds.size(), json["failures"].size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i].at("data-kind"), json["failures"][i]["kind"]);
    EXPECT_EQ(kinds[i].at("data-count"), std::to_string(json["failures"][i]["count"].get<int>()));
  }
  // The shares add up along the chart, so the last bar must reach the whole.
  EXPECT_EQ(kinds.back().at("data-cumulative"), "100.0");
  const auto cells = Marks(dom, "g", "data-station");
  ASSERT_EQ(cells.size(), json["station_slots"].size());
  for (const auto& cell : cells) {
    bool found = false;
    // Cells are matched by station and slot, not by position, so the chart may lay out its grid in
    // an order of its own.
    for (const auto& group : json["station_slots"]) {
      if (group["station"] != cell.at("data-station") || group["slot"] != cell.at("data-slot")) continue;
      found = true;
      // Worked out here from the two counts. Starting with 100.0 avoids integer division, and it
      // makes the value a floating-point one, so a station without failures has to show 0.0 and
      // not 0.
      ExpectShown(cell.at("data-failure-rate"), 100.0 * group["failed"].get<int>() / group["attempts"].get<int>(),
                  "failure rate");
    }
    EXPECT_TRUE(found) << cell.at("data-station") << " " << cell.at("data-slot");
  }
}

}  // namespace
}  // namespace qx
