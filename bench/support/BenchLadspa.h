// A LADSPA plug-in loaded with dlopen, for benchmarks that run an engine effect against a
// published effect doing the same work: finds a descriptor by its label, instantiates it at a
// rate, gives every control port its declared default (or a value set by name), connects the
// audio ports to caller-owned buffers and runs it. Allocates only when loaded; Run neither
// allocates nor locks (what the plug-in itself does aside).
#pragma once

#include <dlfcn.h>
#include <ladspa.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vxbench {

class LadspaEffect {
 public:
  LadspaEffect() = default;
  LadspaEffect(const LadspaEffect&) = delete;
  LadspaEffect& operator=(const LadspaEffect&) = delete;
  ~LadspaEffect() { Unload(); }

  // in_pszLibrary: a file name under LADSPA_PATH's first folder (default /usr/lib/ladspa) or an
  // absolute path; in_pszLabel: the descriptor's label. False (with a line on stderr) when the
  // library, the label or the instance cannot be had.
  bool Load(const char* in_pszLibrary, const char* in_pszLabel, unsigned long in_uRate) {
    Unload();
    std::string path = in_pszLibrary;
    if (path.find('/') == std::string::npos) {
      const char* env = std::getenv("LADSPA_PATH");
      std::string dir = env && *env ? std::string(env).substr(0, std::string(env).find(':')) : "/usr/lib/ladspa";
      path = dir + "/" + path;
    }
    m_pLib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_pLib) return Fail("cannot open", path.c_str());
    auto fn = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(m_pLib, "ladspa_descriptor"));
    if (!fn) return Fail("no ladspa_descriptor in", path.c_str());
    for (unsigned long i = 0;; ++i) {
      const LADSPA_Descriptor* d = fn(i);
      if (!d) break;
      if (std::strcmp(d->Label, in_pszLabel) == 0) {
        m_pDesc = d;
        break;
      }
    }
    if (!m_pDesc) return Fail("no label", in_pszLabel);
    m_hInstance = m_pDesc->instantiate(m_pDesc, in_uRate);
    if (!m_hInstance) return Fail("cannot instantiate", in_pszLabel);
    m_controls.assign(m_pDesc->PortCount, 0.0f);
    for (unsigned long p = 0; p < m_pDesc->PortCount; ++p) {
      const LADSPA_PortDescriptor pd = m_pDesc->PortDescriptors[p];
      if (LADSPA_IS_PORT_CONTROL(pd)) {
        m_controls[p] = DefaultOf(m_pDesc->PortRangeHints[p], (float)in_uRate);
        m_pDesc->connect_port(m_hInstance, p, &m_controls[p]);
      } else if (LADSPA_IS_PORT_AUDIO(pd)) {
        (LADSPA_IS_PORT_INPUT(pd) ? m_audioIns : m_audioOuts).push_back(p);
      }
    }
    if (m_pDesc->activate) m_pDesc->activate(m_hInstance);
    return true;
  }

  // Sets the control port whose name contains in_pszName (first match); false when none does.
  bool SetControl(const char* in_pszName, float in_fValue) {
    if (!m_pDesc) return false;
    for (unsigned long p = 0; p < m_pDesc->PortCount; ++p) {
      if (LADSPA_IS_PORT_CONTROL(m_pDesc->PortDescriptors[p]) && std::strstr(m_pDesc->PortNames[p], in_pszName)) {
        m_controls[p] = in_fValue;
        return true;
      }
    }
    std::fprintf(stderr, "ladspa: %s has no control \"%s\"\n", m_pDesc->Label, in_pszName);
    return false;
  }

  size_t NumAudioIns() const { return m_audioIns.size(); }
  size_t NumAudioOuts() const { return m_audioOuts.size(); }
  // Audio ports in declaration order among the inputs (outputs); buffers stay the caller's.
  void ConnectIn(size_t in_k, float* in_pBuffer) { m_pDesc->connect_port(m_hInstance, m_audioIns[in_k], in_pBuffer); }
  void ConnectOut(size_t in_k, float* in_pBuffer) { m_pDesc->connect_port(m_hInstance, m_audioOuts[in_k], in_pBuffer); }
  void Run(unsigned long in_uFrames) { m_pDesc->run(m_hInstance, in_uFrames); }

  void Unload() {
    if (m_hInstance) {
      if (m_pDesc->deactivate) m_pDesc->deactivate(m_hInstance);
      m_pDesc->cleanup(m_hInstance);
    }
    m_hInstance = nullptr;
    m_pDesc = nullptr;
    if (m_pLib) dlclose(m_pLib);
    m_pLib = nullptr;
    m_controls.clear();
    m_audioIns.clear();
    m_audioOuts.clear();
  }

 private:
  bool Fail(const char* in_pszWhat, const char* in_pszName) {
    std::fprintf(stderr, "ladspa: %s %s%s%s\n", in_pszWhat, in_pszName, m_pLib ? "" : ": ", m_pLib ? "" : dlerror());
    Unload();
    return false;
  }

  // The default the port's hints declare (LADSPA's rules: bounds scaled by the rate when asked,
  // low/middle/high interpolated linearly or logarithmically), 0 when it declares none.
  static float DefaultOf(const LADSPA_PortRangeHint& in_hint, float in_fRate) {
    const LADSPA_PortRangeHintDescriptor h = in_hint.HintDescriptor;
    float lo = in_hint.LowerBound, hi = in_hint.UpperBound;
    if (LADSPA_IS_HINT_SAMPLE_RATE(h)) {
      lo *= in_fRate;
      hi *= in_fRate;
    }
    const bool bLog = LADSPA_IS_HINT_LOGARITHMIC(h) && lo > 0 && hi > 0;
    auto between = [&](float t) {
      return bLog ? std::exp(std::log(lo) * (1 - t) + std::log(hi) * t) : lo * (1 - t) + hi * t;
    };
    if (LADSPA_IS_HINT_DEFAULT_MINIMUM(h)) return lo;
    if (LADSPA_IS_HINT_DEFAULT_LOW(h)) return between(0.25f);
    if (LADSPA_IS_HINT_DEFAULT_MIDDLE(h)) return between(0.5f);
    if (LADSPA_IS_HINT_DEFAULT_HIGH(h)) return between(0.75f);
    if (LADSPA_IS_HINT_DEFAULT_MAXIMUM(h)) return hi;
    if (LADSPA_IS_HINT_DEFAULT_0(h)) return 0.0f;
    if (LADSPA_IS_HINT_DEFAULT_1(h)) return 1.0f;
    if (LADSPA_IS_HINT_DEFAULT_100(h)) return 100.0f;
    if (LADSPA_IS_HINT_DEFAULT_440(h)) return 440.0f;
    return LADSPA_IS_HINT_BOUNDED_BELOW(h) ? lo : 0.0f;
  }

  void* m_pLib = nullptr;                       // owned (dlopen handle)
  const LADSPA_Descriptor* m_pDesc = nullptr;   // the library's
  LADSPA_Handle m_hInstance = nullptr;          // owned through the descriptor
  std::vector<float> m_controls;                // one per port; only control ports are connected to theirs
  std::vector<unsigned long> m_audioIns, m_audioOuts;
};

}  // namespace vxbench
