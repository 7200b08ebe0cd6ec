// CVxModifiedNodes (kind 4): the hierarchy nodes (audio nodes and busses) that keep state
// belonging to one game object: playlists, per-object property values. When the game object
// goes, each node still loaded is told to drop that state. Audio thread or global lock;
// SetNodeAsModified allocates (category 0).
#pragma once

#include "base/VxArray.h"
#include "events/VxAction.h"  // VexloObjectIDext
#include "gameobjects/VxGameObject.h"

class CVxParameterNodeBase;

class CVxModifiedNodes : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_ModifiedNodes> {
 public:
  typedef VxArray<VexloObjectIDext, const VexloObjectIDext&, VxArrayAllocatorNoAlign<VxMemID_Object>> List;

  CVxModifiedNodes() {}
  // Each listed node still loaded drops the owner's state (Unregister), in list order.
  ~CVxModifiedNodes() override;

  // Lists the node (once). VX_Fail when the list cannot grow.
  VXRESULT SetNodeAsModified(CVxParameterNodeBase* in_pNode);
  const List& GetModifiedElementList() const { return m_list; }

 private:
  List m_list;
};
