// Runs the url-inspect program on a few lines and checks the shape of what it writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/run_program.h"

namespace {

using quellon::Json;

struct InspectRun {
  int status;
  std::vector<std::string> lines;
};

InspectRun run_inspect(const std::string& stdin_text) {
  // One file per test: ctest runs the tests of this program in parallel processes.
  const std::string input_path = testing::TempDir() + "url_inspect_" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".jsonl";
  std::ofstream(input_path) << stdin_text;
  const auto inspected = quellon::support::run_program({URL_INSPECT_PATH}, input_path);
  InspectRun run{inspected.status, {}};
  std::istringstream stream(inspected.out);
  for (std::string line; std::getline(stream, line);) run.lines.push_back(line);
  return run;
}

TEST(UrlInspect, WritesTheElevenAccessorsInOrderOrAFailure) {
  const InspectRun run =
      run_inspect(R"({"input": "HTTPS://u:p@EXAMPLE.com:8443/a?b#c", "base": null})"
                  "\n"
                  R"({"input": "../x", "base": "http://h/a/b/c"})"
                  "\n"
                  R"({"input": "http://[::1", "base": null})"
                  "\n"
                  R"({"input": "x", "base": "not a url"})"
                  "\n");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 4u);

  EXPECT_EQ(run.lines[0],
            R"({"href":"https://u:p@example.com:8443/a?b#c","origin":"https://example.com:8443",)"
            R"("protocol":"https:","username":"u","password":"p","host":"example.com:8443",)"
            R"("hostname":"example.com","port":"8443","pathname":"/a","search":"?b","hash":"#c"})");
  const Json relative = Json::parse(run.lines[1]);
  EXPECT_EQ(relative["href"], "http://h/a/x");
  EXPECT_EQ(relative.size(), 11u);
  EXPECT_EQ(run.lines[2], R"({"failure":true})");
  EXPECT_EQ(run.lines[3], R"({"failure":true})");
}

TEST(UrlInspect, MalformedLineGetsAnErrorLineAndStatusOne) {
  const InspectRun run = run_inspect("not json\n{\"input\": 5}\n{\"input\": \"sc:x\"}\n");
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_TRUE(Json::parse(run.lines[0]).contains("error"));
  EXPECT_TRUE(Json::parse(run.lines[1]).contains("error"));
  EXPECT_EQ(Json::parse(run.lines[2])["href"], "sc:x");
}

}  // namespace
