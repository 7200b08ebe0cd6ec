// VxRoomGameObjectAware: the part of an acoustic room that knows the game object standing for it.
// The room's game object binds and unbinds itself through its room component; the room neither
// owns nor references the object. Audio thread.
#pragma once

class CVxGameObject;

struct VxRoomGameObjectAware {
  CVxGameObject* pGameObj = nullptr;  // borrowed; null while no room component is bound
};
