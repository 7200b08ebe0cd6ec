// ObjectProxyConnected: the base of every object proxy, the live-edit stand-in for one authored
// engine object that the tool edits by its object ID. A proxy holds one reference of its engine
// object (taken by the concrete proxy's constructor) and releases it when it goes.
#pragma once

#include "base/VxTypes.h"

class CommandDataSerializer;
class CVxIndexable;

class ObjectProxyConnected {
 public:
  ObjectProxyConnected() {}
  // Releases the engine object's reference when one is set.
  virtual ~ObjectProxyConnected();
  ObjectProxyConnected(const ObjectProxyConnected&) = delete;
  ObjectProxyConnected& operator=(const ObjectProxyConnected&) = delete;

  // Executes one record of this proxy: its method ID, the reader at the start of the record
  // (header unread) and the reply. False when the record could not be read whole (records carry
  // no length: a partly read one cannot be stepped over), which refuses the rest of the buffer,
  // as does a record left unread. Audio thread, global lock held.
  virtual bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) = 0;

  // Keeps the engine object (the caller's reference passes to the proxy). Setting a second one
  // goes through the assert hook; the new one is kept.
  void SetIndexable(CVxIndexable* in_pIndexable);
  CVxIndexable* GetIndexable() const { return m_pIndexable; }

  // Records read whole and dropped since start-up, by every proxy: edits the engine object has
  // nothing to take them with (a float property of a dialogue event). The tool's bytes are
  // input: such a record changes nothing, never asserts, and the buffer goes on. Any thread.
  static VxUInt32 NumDroppedRecords();

 protected:
  static void CountDroppedRecord();

  CVxIndexable* m_pIndexable = nullptr;  // owns one reference
};

// Every object proxy is exactly the size of the base: the store keeps each one in place in its
// item, in storage of this size.
constexpr VxUInt32 kObjectProxyStorageSize = sizeof(ObjectProxyConnected);
