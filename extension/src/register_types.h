// The library's entry: Godot calls vexlo_library_init when it loads the library; the scene
// level registers the script classes, the "VxUtils" and "Vexlo" singletons and the settings.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

void register_vexlo_types(godot::ModuleInitializationLevel level);
void unregister_vexlo_types(godot::ModuleInitializationLevel level);

extern "C" {
GDExtensionBool GDE_EXPORT vexlo_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                              GDExtensionClassLibraryPtr p_library,
                                              GDExtensionInitialization *r_initialization);
}
