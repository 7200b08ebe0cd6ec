// Records engine assertions for a test's scope. Outside a recorder, any assertion fails the
// running test; inside one, assertions are only recorded, and the test checks them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/VxAssert.h"

namespace vxtest {

class AssertRecorder {
 public:
  AssertRecorder();
  ~AssertRecorder();
  AssertRecorder(const AssertRecorder&) = delete;
  AssertRecorder& operator=(const AssertRecorder&) = delete;

  // Copies of the expressions recorded so far (any thread may have fired them).
  std::vector<std::string> Expressions() const;
  size_t Count() const;
  // True when an assertion whose expression contains the text was recorded.
  bool Saw(const std::string& in_text) const;
  void Clear();

  static void Hook(const char* in_pszExpression, const char* in_pszFileName, VxInt32 in_lineNumber);

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_expressions;
};

// Installs the test process's default assert hook (fails the running test); called by the main.
void InstallStrictAssertHook();

}  // namespace vxtest
