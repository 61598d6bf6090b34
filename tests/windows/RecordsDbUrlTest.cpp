// Without a database client the Windows build still tells a URL that holds a
// password from one that does not: a job or setting must never carry one.
#include <gtest/gtest.h>

#include "records/RecordsDb.h"

TEST(RecordsDbUrl, PasswordIsFoundWithoutTheClientLibrary) {
  const struct {
    const char* url;
    bool has;
  } cases[] = {
      {"postgresql://station:s3cret@db.line/production", true},
      {"postgres://station:@db.line/production", true},
      {"postgresql://station@db.line/production?password=s3cret", true},
      {"host=db.line user=station password=s3cret dbname=production", true},
      {"postgresql://station@db.line:5432/production", false},  // a port's ':' is not the user's
      {"postgresql://db.line/production", false},
      {"host=db.line user=station dbname=production", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::RecordsDbUrlHasPassword(c.url), c.has) << c.url;
}
