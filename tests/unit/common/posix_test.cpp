/*
 * Checks that write_all and read_all carry a large text whole through a pipe and report failures
 * as errors.
 */
#include "common/posix.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace quellon {
namespace {

TEST(Posix, WhatWriteAllSendsReadAllReadsToTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // More than a pipe holds, so both sides go round their loops.
  std::string bytes(1 << 20, '\0');
  // Neighbouring bytes differ, so a piece repeated or out of place would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::thread writer([&] {
    EXPECT_TRUE(write_all(write_end.get(), bytes).ok());
    // Closing the write end gives read_all its end of file; without it the read would wait
    // forever.
    write_end.reset();
  });
  auto got = read_all(read_end.get());
  writer.join();
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, bytes);
}

TEST(Posix, WriteAllToASocketWhosePeerHasGoneFailsWithoutASignal) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  UniqueFd mine(ends[0]);
  // The temporary owner closes the peer at once, so the write below meets EPIPE.
  UniqueFd(ends[1]).reset();
  const auto written = write_all(mine.get(), "hello");  // SIGPIPE would end the test program
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), os_error(EPIPE));
  EXPECT_FALSE(read_all(-1).ok());
}

}  // namespace
}  // namespace quellon
