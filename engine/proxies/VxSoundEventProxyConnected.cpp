/*
 * Applies the authoring tool's live edits to sounds, events, dialogue events, attenuations,
 * modulators and acoustic textures. A proxy's constructor looks up its object by ID in the index,
 * or creates it there, and binds it as m_pIndexable, the one piece of state that these classes
 * work on. HandleExecute then picks a record type by method ID, and ReadAndRun hands the record to
 * a lambda that calls the engine object. An event, attenuation, modulator or texture proxy left
 * unbound refuses its records unread. RegisterSoundEventProxyBuilders ties the object types to
 * these classes.
 */
#include "proxies/VxSoundEventProxyConnected.h"

#include "bank/VxBankMgr.h"
#include "containers/VxSound.h"
#include "events/VxDialogueEvent.h"
#include "events/VxEvent.h"
#include "gameobjects/VxAttenuation.h"
#include "modulators/VxModulator.h"
#include "panning/VxVirtualAcousticsMgr.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

using ProxyCommandData::ReadAndRun;

namespace {

constexpr VxUInt32 kSrcTypeMemory = 3;  // the tool's media, held in memory under its cache ID

// A sound: its source besides the node's edits.
class SoundProxyConnected : public ParameterNodeProxyConnected {
 public:
  explicit SoundProxyConnected(VxUniqueID in_uID) {
    // The nodes' index holds every node class, so the ID may already name a container. Passing the
    // sound category keeps such a node from being bound, which the static_cast in HandleExecute
    // relies on.
    BindOrCreateNode<CVxSound>(in_uID, VxNodeCategory_Sound);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    using namespace SoundProxyCommandData;
    CVxSound* pSound = static_cast<CVxSound*>(m_pIndexable);
    // With no sound bound, even the sound's own methods go to the base, which decides the answer.
    if (!pSound) return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    CVxSound& sound = *pSound;
    switch (in_uMethodID) {
      case MethodSetSource:
        return ReadAndRun<SetSource>(io_reader, [&](const SetSource& rec) {
          // A missing name and an empty one both become null, so SetSource has a single form of
          // "no file name" to handle.
          const char* pszName = (rec.m_fileName.m_psz && rec.m_fileName.m_psz[0]) ? rec.m_fileName.m_psz : nullptr;
          sound.SetSource(rec.m_sourceID, rec.m_pluginID, pszName, rec.m_cacheID, (VxSrcType)rec.m_eSrcType);
          // The media update follows only for type 3 and needs a bank manager; for any other type
          // the sound's source is all that changes.
          if (rec.m_eSrcType == kSrcTypeMemory && g_pBankManager)
            g_pBankManager->UpdateAuthMedia(rec.m_sourceID, rec.m_cacheID, CVxBankMgr::UpdateMode_Deferred, false);
        });
      case MethodSetSourceID:
        return ReadAndRun<SetSourceID>(io_reader, [&](const SetSourceID& rec) { sound.SetSource(rec.m_param1); });
      case MethodIsZeroLatency:
        // Despite its name this is a setter: the record's flag goes into the sound and nothing is
        // written to io_reply.
        return ReadAndRun<IsZeroLatency>(io_reader, [&](const IsZeroLatency& rec) { sound.IsZeroLatency(rec.m_param1); });
      case MethodSetNonCachable:
        return ReadAndRun<SetNonCachable>(io_reader, [&](const SetNonCachable& rec) { sound.SetNonCachable(rec.m_param1); });
      default:
        // IDs outside 68 to 71 are left to the node's edits; the reader is still unread at this
        // point.
        return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
// The test is for equality, so a data member that enlarges the class stops the build. State that
// must last between records belongs in the engine object.
static_assert(sizeof(SoundProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// An event: its action list, which a new proxy empties (the tool sends it again in order).
class EventProxyConnected : public ObjectProxyConnected {
 public:
  explicit EventProxyConnected(VxUniqueID in_uID) {
    if (!g_pIndex) return;
    // Adds a reference for this proxy to an event already in the index, or creates one whose only
    // reference is the proxy's. The result is null for ID 0 or when memory fails.
    SetIndexable(g_pIndex->GetEvents().AddRefOrCreate<CVxEvent>(in_uID));
    if (m_pIndexable) {
      // An event found in the index may already hold actions and be known to the rest of the
      // engine, so it is emptied under the global lock. Without the clear, the actions the tool
      // sends would come on top of the old ones.
      CVxFunctionCritical lock;
      Event().Clear();
    }
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& /*io_reply*/) override {
    using namespace EventProxyCommandData;
    if (!m_pIndexable) return false;
    CVxEvent& event = Event();
    switch (in_uMethodID) {
      case MethodAdd:
        return ReadAndRun<Add>(io_reader, [&](const Add& rec) { event.Add((VxUniqueID)rec.m_param1); });
      case MethodRemove:
        return ReadAndRun<Remove>(io_reader, [&](const Remove& rec) { event.Remove((VxUniqueID)rec.m_param1); });
      case MethodClear:
        return ReadAndRun<Clear>(io_reader, [&](const Clear&) { event.Clear(); });
      case MethodSetPlayDirectly:
        return ReadAndRun<SetPlayDirectly>(io_reader, [&](const SetPlayDirectly& rec) { event.SetPlayDirectly(rec.m_param1); });
      default:
        return false;
    }
  }

 private:
  // Dereferences without a check: the constructor and HandleExecute both test m_pIndexable before
  // calling it.
  CVxEvent& Event() const { return *static_cast<CVxEvent*>(m_pIndexable); }
};
static_assert(sizeof(EventProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// Dialogue events have an index category of their own, so the node-category check stays at its
// default, off. Methods 1, 2, 1000 and 1001 are handled by the template; any other ID reaches the
// base, which returns false.
typedef MultiSwitchProxyConnected<DialogueEventProxyConnectedBase, CVxDialogueEvent, CVxIndexable::INDEX_DIALOGUEEVENT>
    DialogueEventProxyConnected;
static_assert(sizeof(DialogueEventProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// An attenuation share-set: the whole description in one method.
class AttenuationProxyConnected : public ObjectProxyConnected {
 public:
  explicit AttenuationProxyConnected(VxUniqueID in_uID) {
    if (g_pIndex) SetIndexable(g_pIndex->GetAttenuations().AddRefOrCreate<CVxAttenuation>(in_uID));
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& /*io_reply*/) override {
    namespace A = AttenuationProxyCommandData;
    if (!m_pIndexable) return false;
    if (in_uMethodID != A::MethodSetAttenuationParams) {
      return false;
    }
    return ReadAndRun<A::SetAttenuationParams>(io_reader, [&](const A::SetAttenuationParams& rec) {
      // The description points into rec's curve arrays, which are freed with the record, so its
      // pointers hold only during this call.
      static_cast<CVxAttenuation*>(m_pIndexable)->SetAttenuationParams(rec.Description());
    });
  }
};
static_assert(sizeof(AttenuationProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// A modulator of kind T (LFO, envelope, time): properties and curves; no live-edit brace.
template <class T>
class ModulatorProxyConnected : public ObjectProxyConnected {
 public:
  explicit ModulatorProxyConnected(VxUniqueID in_uID) {
    // The modulator kinds share one category, and an ID found there is bound whatever its kind; T
    // only decides what is created for a new ID. HandleExecute therefore casts to the common
    // CVxModulator and not to T.
    if (g_pIndex) SetIndexable(g_pIndex->GetModulators().AddRefOrCreate<T>(in_uID));
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& /*io_reply*/) override {
    namespace P = ParameterableProxyCommandData;
    if (!m_pIndexable) return false;
    CVxModulator& mod = *static_cast<CVxModulator*>(m_pIndexable);
    switch (in_uMethodID) {
      case P::MethodSetValue:
        return ReadAndRun<P::SetValue>(io_reader, [&](const P::SetValue& rec) { mod.SetVxProp(rec.m_propID, rec.m_value, rec.m_min, rec.m_max); });
      case P::MethodSetIntValue:
        return ReadAndRun<P::SetIntValue>(io_reader,
                                          [&](const P::SetIntValue& rec) { mod.SetVxProp(rec.m_propID, rec.m_value, rec.m_min, rec.m_max); });
      case P::MethodAddRtpcCurve:
        return ReadAndRun<P::AddRtpcCurve>(io_reader, [&](const P::AddRtpcCurve& rec) { mod.AddRtpcCurve(rec.m_param1, rec.m_param2.m_pItems); });
      case P::MethodRemoveRtpcCurve:
        return ReadAndRun<P::RemoveRtpcCurve>(io_reader, [&](const P::RemoveRtpcCurve& rec) { mod.RemoveRtpcCurve(rec.m_param1); });
      case P::MethodUpdateRtpcCurves:
        return ReadAndRun<P::UpdateRtpcCurves>(io_reader, [&](const P::UpdateRtpcCurves& rec) {
          // The two arrays have separate counts and both are passed on, so their lengths need not
          // match.
          mod.UpdateRtpcCurves(rec.m_param1.Items(), rec.m_param1.m_uCount, rec.m_param2.m_pItems, rec.m_param2.m_uCount);
        });
      default:
        return false;
    }
  }
};

// An acoustic texture: its six float values.
class AcousticTextureProxyConnected : public ObjectProxyConnected {
 public:
  explicit AcousticTextureProxyConnected(VxUniqueID in_uID) {
    // The type argument reaches Create only for a new ID; an object already in the index keeps the
    // type it has.
    if (g_pIndex)
      SetIndexable(g_pIndex->GetVirtualAcoustics().AddRefOrCreate<CVxVirtualAcoustics>(in_uID, VxVirtualAcousticsType_AcousticTexture));
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& /*io_reply*/) override {
    namespace P = ParameterableProxyCommandData;
    if (!m_pIndexable) return false;
    CVxVirtualAcoustics& obj = *static_cast<CVxVirtualAcoustics*>(m_pIndexable);
    switch (in_uMethodID) {
      case P::MethodSetValue:
        return ReadAndRun<P::SetValue>(io_reader, [&](const P::SetValue& rec) {
          // The record type is shared with other kinds of object, so its property ID is cast to
          // this object's own enumeration.
          obj.SetVxProp((VxVirtualAcousticsPropID)rec.m_propID, rec.m_value, rec.m_min, rec.m_max);
        });
      case P::MethodSetIntValue:
        return ReadAndRun<P::SetIntValue>(io_reader, [&](const P::SetIntValue& rec) {
          obj.SetVxProp((VxVirtualAcousticsPropID)rec.m_propID, rec.m_value, rec.m_min, rec.m_max);
        });
      // The curve methods that a modulator accepts end here and are refused unread.
      default:
        return false;
    }
  }
};
static_assert(sizeof(AcousticTextureProxyConnected) == kObjectProxyStorageSize, "proxies add no data");
}  // namespace

namespace VX {
namespace Proxies {
// The proxy classes are local to this source, so a new one needs an entry here to be built for its
// object type.
void RegisterSoundEventProxyBuilders() {
  using namespace ObjectProxyStoreCommandData;
  SetDefaultObjectProxyBuilder(ObjectType_Sound, &BuildObjectProxy<SoundProxyConnected>);
  SetDefaultObjectProxyBuilder(ObjectType_Event, &BuildObjectProxy<EventProxyConnected>);
  SetDefaultObjectProxyBuilder(ObjectType_DialogueEvent, &BuildObjectProxy<DialogueEventProxyConnected>);
  SetDefaultObjectProxyBuilder(ObjectType_Attenuation, &BuildObjectProxy<AttenuationProxyConnected>);
  // The three modulator kinds need separate entries because the template argument fixes which
  // class is created for an unknown ID.
  SetDefaultObjectProxyBuilder(ObjectType_LFOModulator, &BuildObjectProxy<ModulatorProxyConnected<CVxLFOModulator>>);
  SetDefaultObjectProxyBuilder(ObjectType_EnvelopeModulator, &BuildObjectProxy<ModulatorProxyConnected<CVxEnvelopeModulator>>);
  SetDefaultObjectProxyBuilder(ObjectType_TimeModulator, &BuildObjectProxy<ModulatorProxyConnected<CVxTimeModulator>>);
  SetDefaultObjectProxyBuilder(ObjectType_AcousticTexture, &BuildObjectProxy<AcousticTextureProxyConnected>);
}
}  // namespace Proxies
}  // namespace VX
