// A fresh folder under the system's temporary folder for one test, removed with all it holds at
// the end; helpers write files of known content into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vxtest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexlo-samples-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) m_path = buf.data();
    EXPECT_FALSE(m_path.empty());
  }
  ~TempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  // The folder, without a trailing slash.
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& in_rel) const { return m_path + "/" + in_rel; }

  // The byte that WriteFile puts at a position of a file of that size.
  static uint8_t Expected(size_t in_size, size_t in_pos) { return (uint8_t)((in_pos * 13 + in_size / 7) & 0xFF); }
  // Writes in_size bytes of the pattern above at in_rel (folders created).
  std::string WriteFile(const std::string& in_rel, size_t in_size) const {
    std::string full = *this / in_rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::vector<char> data(in_size);
    for (size_t i = 0; i < in_size; ++i) data[i] = (char)Expected(in_size, i);
    std::ofstream(full, std::ios::binary).write(data.data(), (std::streamsize)data.size());
    return full;
  }
  void MakeDir(const std::string& in_rel) const { std::filesystem::create_directories(*this / in_rel); }
  std::vector<char> ReadFile(const std::string& in_rel) const {
    std::ifstream in(*this / in_rel, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string m_path;
};

}  // namespace vxtest
