#pragma once
// A fresh host directory per test, made the current directory, so that
// the DOS file services work on real files that nothing else touches.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class DosDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrix-dos-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The test directory as an absolute DOS path on drive C.
  std::string DosRoot() const {
    std::string path = "C:" + root_;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  static void Put(const std::string& hostPath, const std::string& content) {
    std::ofstream(hostPath, std::ios::binary) << content;
  }

  static std::string Get(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static bool Exists(const std::string& hostPath) {
    struct stat st;
    return lstat(hostPath.c_str(), &st) == 0;
  }

  // Every entry under the test directory, as paths relative to it.
  std::vector<std::string> Tree() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
      names.push_back(std::filesystem::relative(entry.path(), root_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
  std::filesystem::path previous_;
};
