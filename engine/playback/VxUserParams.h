// UserParams: what a play request carries from its post: the playing ID, the custom parameter and
// one reference on the post's external-source array. Copying takes another reference. No lock;
// releasing the last reference of the array frees it.
#pragma once

#include "soundengine/VxExternalSourceArray.h"

class UserParams {
 public:
  UserParams() : m_playingID(0), m_customParam() {}
  UserParams(const UserParams& in_other) : m_playingID(0), m_customParam() { *this = in_other; }
  UserParams& operator=(const UserParams& in_other) {
    if (this != &in_other) Init(in_other.m_playingID, in_other.m_customParam);
    return *this;
  }
  ~UserParams() { Term(); }

  // Keeps the playing ID and the custom parameter; the external-source array gains a reference.
  void Init(VxPlayingID in_playingID, const VxCustomParamType& in_custom) {
    if (in_custom.pExternalSrcs) in_custom.pExternalSrcs->AddRef();
    Term();
    m_playingID = in_playingID;
    m_customParam = in_custom;
  }
  void Term() {
    if (m_customParam.pExternalSrcs) m_customParam.pExternalSrcs->Release();
    m_customParam = VxCustomParamType();
    m_playingID = 0;
  }

  VxPlayingID PlayingID() const { return m_playingID; }
  const VxCustomParamType& CustomParam() const { return m_customParam; }
  VxExternalSourceArray* ExternalSources() const { return m_customParam.pExternalSrcs; }

 private:
  VxPlayingID m_playingID;
  VxCustomParamType m_customParam;
};
