/*
 * Checks that an error keeps its cause as it is wrapped: messages join from the outermost inward,
 * while the errno kind and the tags of an inner error can still be asked of the outer one. The
 * readFile tests look for the same kinds in real failures.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/file.h"

namespace keyloom {
namespace {

TEST(Error, WrapKeepsCauseAndKind) {
  Error cause = Error::fromErrno("open /x", ENOENT);
  Error outer = Error::wrap("load config", Error::wrap("read config \"/x\"", cause));
  EXPECT_EQ(outer.message(), "load config: read config \"/x\": open /x: no such file or directory");
  ASSERT_NE(outer.cause(), nullptr);
  // Two wraps lie above the original error, so it is the cause of the cause.
  EXPECT_EQ(outer.cause()->cause()->message(), cause.message());
  EXPECT_TRUE(outer.notExist());
  EXPECT_FALSE(Error::wrap("x", Error::fromErrno("open /x", EACCES)).notExist());
}

TEST(Error, TagWalksTheChain) {
  Error e = Error::wrap("write config", Error::tagged("aborted", "user aborted"));
  EXPECT_TRUE(e.hasTag("aborted"));
  EXPECT_FALSE(Error("plain").hasTag("aborted"));
}

TEST(ReadFile, MissingFileIsNotExist) {
  auto r = readFile("/nonexistent/keyloom/file");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().notExist());
  EXPECT_EQ(r.error().message(), "open /nonexistent/keyloom/file: no such file or directory");
}

TEST(ReadFile, FolderIsAReadError) {
  // A folder opens for reading and fails only at the read.
  auto r = readFile("/tmp");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().hasErrno(EISDIR));
  EXPECT_FALSE(r.error().notExist());
}

}  // namespace
}  // namespace keyloom
