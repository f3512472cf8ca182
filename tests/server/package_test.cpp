// Which package names are served and how a download request is answered, without a socket.
#include <gtest/gtest.h>

#include "server/package.hpp"

namespace {

using namespace separ::server;

TEST(PackageName, OnlyTheGamesPackageFileFormIsAName) {
  // A number of one or more digits sits between "main." and a dotted package name; underscores,
  // digits inside a segment and a single-segment package such as "a" all pass.
  for (const char* ok : {"main.7.org.separ.game.obb", "main.123.a.obb", "main.1.com.x_y.z9.obb"})
    EXPECT_TRUE(is_package_file_name(ok)) << ok;
  // These hold the name to one plain file: path separators, "..", escapes, spaces and empty
  // segments are refused, as is a segment starting with a digit. The eleven-digit number is
  // refused where 123 passes, so its length is bounded.
  for (const char* bad : {"", "main..org.obb", "main.7.org.separ.game", "../main.7.org.obb", "main.7./etc.obb",
                          "main.7.org/../x.obb", "main.7.org\\x.obb", "main.7..obb", "main.7.org..game.obb",
                          "main.7.9org.obb", "main.x.org.obb", "patch.7.org.obb", "main.7.org.obb/",
                          "main.7.org%2F.obb", "main.7.or g.obb", "main.12345678901.org.obb"})
    EXPECT_FALSE(is_package_file_name(bad)) << bad;
}

TEST(PackagePlan, RangesIfRangeAndTheEnd) {
  const std::string tag = package_etag(1000, 42);
  const std::string weak = "W/" + tag;
  struct row {
    std::optional<std::string_view> range, if_range;
    int status;
    uint64_t offset, length;
    std::string content_range;
  };
  // Positions are inclusive, so "bytes=10-19" is ten bytes, and an end past the file is clamped:
  // 990-5000 gives 1000 - 990 = 10. A suffix longer than the file means all of it. With 416
  // nothing is sent and content_range carries only the size.
  const row rows[] = {
      {std::nullopt, std::nullopt, 200, 0, 1000, ""},
      {"bytes=0-", std::nullopt, 206, 0, 1000, "bytes 0-999/1000"},
      {"bytes=400-", std::nullopt, 206, 400, 600, "bytes 400-999/1000"},
      {"bytes=999-", std::nullopt, 206, 999, 1, "bytes 999-999/1000"},
      {"bytes=10-19", std::nullopt, 206, 10, 10, "bytes 10-19/1000"},
      {"bytes=990-5000", std::nullopt, 206, 990, 10, "bytes 990-999/1000"},
      {"bytes=-100", std::nullopt, 206, 900, 100, "bytes 900-999/1000"},
      {"bytes=-5000", std::nullopt, 206, 0, 1000, "bytes 0-999/1000"},
      {"bytes=1000-", std::nullopt, 416, 0, 0, "bytes */1000"},
      {"bytes=5000-6000", std::nullopt, 416, 0, 0, "bytes */1000"},
      {"bytes=-0", std::nullopt, 416, 0, 0, "bytes */1000"},
      // Not understood, or more than one range: the whole file.
      {"bytes=20-10", std::nullopt, 200, 0, 1000, ""},
      {"items=0-", std::nullopt, 200, 0, 1000, ""},
      {"bytes=0-1,5-6", std::nullopt, 200, 0, 1000, ""},
      {"bytes=99999999999999999999-", std::nullopt, 200, 0, 1000, ""},
      // If-Range: the same file resumes, any other tag (or a weak one) starts again.
      {"bytes=400-", std::string_view(tag), 206, 400, 600, "bytes 400-999/1000"},
      {"bytes=400-", "\"stale\"", 200, 0, 1000, ""},
      {"bytes=400-", std::string_view(weak), 200, 0, 1000, ""},
  };
  for (const auto& r : rows) {
    const auto p = plan_package_reply(1000, tag, r.range, r.if_range);
    const std::string what = std::string(r.range.value_or("-")) + " / " + std::string(r.if_range.value_or("-"));
    EXPECT_EQ(p.status, r.status) << what;
    EXPECT_EQ(p.offset, r.offset) << what;
    EXPECT_EQ(p.length, r.length) << what;
    EXPECT_EQ(p.content_range, r.content_range) << what;
  }
  // An empty file has no first byte, so even "bytes=0-" cannot be satisfied.
  EXPECT_EQ(plan_package_reply(0, tag, "bytes=0-", std::nullopt).status, 416);
  // Files of equal size still need different tags, or If-Range would resume one file with bytes of
  // another.
  EXPECT_NE(package_etag(1000, 42), package_etag(1000, 43));
}

}  // namespace
