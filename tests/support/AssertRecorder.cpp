#include "support/AssertRecorder.h"

#include <atomic>
#include <cstdio>

#include <gtest/gtest.h>

namespace vxtest {
namespace {
std::atomic<AssertRecorder*> g_pActive{nullptr};
std::mutex g_activeMutex;

void StrictHook(const char* in_pszExpression, const char* in_pszFileName, VxInt32 in_lineNumber) {
  {
    std::lock_guard<std::mutex> lock(g_activeMutex);
    if (g_pActive.load()) {
      AssertRecorder::Hook(in_pszExpression, in_pszFileName, in_lineNumber);
      return;
    }
  }
  ADD_FAILURE_AT(in_pszFileName ? in_pszFileName : "?", in_lineNumber)
      << "unexpected engine assertion: " << (in_pszExpression ? in_pszExpression : "(null)");
}
}  // namespace

AssertRecorder::AssertRecorder() {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  g_pActive.store(this);
}

AssertRecorder::~AssertRecorder() {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  g_pActive.store(nullptr);
}

void AssertRecorder::Hook(const char* in_pszExpression, const char*, VxInt32) {
  AssertRecorder* pRec = g_pActive.load();
  if (!pRec) return;
  std::lock_guard<std::mutex> lock(pRec->m_mutex);
  pRec->m_expressions.emplace_back(in_pszExpression ? in_pszExpression : "");
}

std::vector<std::string> AssertRecorder::Expressions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_expressions;
}

size_t AssertRecorder::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_expressions.size();
}

bool AssertRecorder::Saw(const std::string& in_text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const std::string& e : m_expressions)
    if (e.find(in_text) != std::string::npos) return true;
  return false;
}

void AssertRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_expressions.clear();
}

void InstallStrictAssertHook() { g_pAssertHook = &StrictHook; }

}  // namespace vxtest
