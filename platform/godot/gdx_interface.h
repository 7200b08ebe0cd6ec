/* The C boundary between the headless host and an extension library: the entry signature, the
 * initialisation record and the host functions an extension reaches through get_proc_address.
 * Owned by the host; the binding layer (namespace godot) is the only code that calls it. */
#ifndef VEXLO_PLATFORM_GODOT_GDX_INTERFACE_H
#define VEXLO_PLATFORM_GODOT_GDX_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bumped whenever a record below or the layout of a value the two sides share changes. The binding
 * layer mixes this with the sizes of its shared value types into the check word (see
 * godot::internal::abi_word) and refuses to start against a host that reports another word. */
#define GDX_INTERFACE_VERSION 8u

typedef uint8_t GDXBool;
typedef void *GDXObjectPtr;         /* a godot::Object */
typedef void *GDXVariantPtr;        /* a godot::Variant (layout shared through the binding headers) */
typedef const void *GDXConstVariantPtr;
typedef void *GDXLibraryPtr;        /* the host's handle of one loaded extension */
typedef void *GDXFileHandle;        /* a host file */
typedef void (*GDXInterfaceFunctionPtr)(void);
typedef GDXInterfaceFunctionPtr (*GDXInterfaceGetProcAddress)(const char *name);

typedef enum {
    GDX_INITIALIZATION_CORE = 0,
    GDX_INITIALIZATION_SERVERS = 1,
    GDX_INITIALIZATION_SCENE = 2,
    GDX_INITIALIZATION_EDITOR = 3,
    GDX_MAX_INITIALIZATION_LEVEL = 4,
    /* The same levels under the names extension sources are written with. */
    GDEXTENSION_INITIALIZATION_CORE = 0,
    GDEXTENSION_INITIALIZATION_SERVERS = 1,
    GDEXTENSION_INITIALIZATION_SCENE = 2,
    GDEXTENSION_INITIALIZATION_EDITOR = 3,
    GDEXTENSION_MAX_INITIALIZATION_LEVEL = 4
} GDXInitializationLevel;

/* Filled by the extension's entry function. */
typedef struct {
    GDXInitializationLevel minimum_initialization_level;
    void *userdata;
    void (*initialize)(void *userdata, GDXInitializationLevel level);
    void (*deinitialize)(void *userdata, GDXInitializationLevel level);
} GDXInitialization;

/* The entry symbol every extension exports. Returns non-zero on success. */
typedef GDXBool (*GDXInitializationFunction)(GDXInterfaceGetProcAddress get_proc_address,
                                             GDXLibraryPtr library,
                                             GDXInitialization *r_initialization);
#define GDX_ENTRY_SYMBOL "vexlo_library_init"

/* The boundary's types under the names extension sources are written with. */
typedef GDXBool GDExtensionBool;
typedef GDXInterfaceFunctionPtr GDExtensionInterfaceFunctionPtr;
typedef GDXInterfaceGetProcAddress GDExtensionInterfaceGetProcAddress;
typedef GDXLibraryPtr GDExtensionClassLibraryPtr;
typedef GDXObjectPtr GDExtensionObjectPtr;
typedef GDXInitializationLevel GDExtensionInitializationLevel;
typedef GDXInitialization GDExtensionInitialization;
typedef GDXInitializationFunction GDExtensionInitializationFunction;

typedef enum {
    GDX_CALL_OK = 0,
    GDX_CALL_ERROR_INVALID_METHOD = 1,
    GDX_CALL_ERROR_INVALID_ARGUMENT = 2,
    GDX_CALL_ERROR_TOO_MANY_ARGUMENTS = 3,
    GDX_CALL_ERROR_TOO_FEW_ARGUMENTS = 4,
    GDX_CALL_ERROR_INSTANCE_IS_NULL = 5,
    GDEXTENSION_CALL_OK = 0,
    GDEXTENSION_CALL_ERROR_INVALID_METHOD = 1,
    GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT = 2,
    GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS = 3,
    GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS = 4,
    GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL = 5
} GDXCallErrorType;

typedef struct {
    GDXCallErrorType error;
    int32_t argument; /* the offending argument, or the expected count */
    int32_t expected; /* expected Variant type for INVALID_ARGUMENT, expected count otherwise */
} GDXCallError;
typedef GDXCallErrorType GDExtensionCallErrorType;
typedef GDXCallError GDExtensionCallError;

/* A bound method: called with the instance, the arguments and a place for the result. */
typedef void (*GDXMethodCall)(void *method_userdata, GDXObjectPtr instance, const GDXConstVariantPtr *args,
                              int32_t argc, GDXVariantPtr r_return, GDXCallError *r_error);

typedef struct {
    uint32_t type;           /* Variant type */
    const char *name;
    const char *class_name;  /* for objects and enums; may be empty */
    uint32_t hint;
    const char *hint_string;
    uint32_t usage;
} GDXPropertyInfo;

/* The same method called from a typed call site, without Variants: each argument points at its
 * value in the type's own form (int64_t for integers and enums, double for floats, GDXBool for
 * booleans, GDXObjectPtr for objects, the binding's own type for the others) and r_return at
 * the result's storage in that form. The caller has matched count and types, so nothing is
 * checked or reported. */
typedef const void *GDXConstTypePtr;
typedef void *GDXTypePtr;
typedef void (*GDXMethodPtrCall)(void *method_userdata, GDXObjectPtr instance, const GDXConstTypePtr *args,
                                 GDXTypePtr r_return);

typedef struct {
    const char *name;
    void *method_userdata;
    GDXMethodCall call;
    GDXMethodPtrCall ptrcall; /* null when the signature has no typed form (object references) */
    int32_t argument_count;
    const GDXPropertyInfo *arguments; /* argument_count entries */
    GDXBool has_return;
    GDXPropertyInfo return_value;
    GDXBool is_static;
    /* The defaults of the last default_argument_count arguments, in order; a call with fewer
     * arguments takes the missing ones from here. */
    int32_t default_argument_count;
    const GDXConstVariantPtr *default_arguments;
} GDXMethodInfo;

/* A virtual a class overrides (_ready, _process, ...), looked up by name by the host. */
typedef void (*GDXVirtualCall)(GDXObjectPtr instance, const GDXConstVariantPtr *args, int32_t argc,
                               GDXVariantPtr r_return);

typedef struct {
    const char *name;
    const char *parent_name;
    GDXBool is_virtual;
    GDXBool is_abstract;
    void *class_userdata;
    GDXObjectPtr (*create_instance)(void *class_userdata);
    void (*notification)(GDXObjectPtr instance, int32_t what, GDXBool reversed);
    GDXVirtualCall (*get_virtual)(void *class_userdata, const char *name);
} GDXClassInfo;

/* Host functions, by the names get_proc_address knows. Strings cross as UTF-8. */
typedef uint32_t (*GDXGetAbiWord)(void);                                          /* "get_abi_word" */
typedef void (*GDXPrint)(const char *text);                                      /* "print" */
typedef void (*GDXPrintError)(const char *text, const char *function, const char *file, int32_t line,
                              GDXBool is_warning);                              /* "print_error" */
typedef GDXBool (*GDXClassdbRegisterClass)(GDXLibraryPtr, const GDXClassInfo *); /* "classdb_register_class" */
typedef void (*GDXClassdbUnregisterClass)(GDXLibraryPtr, const char *class_name);/* "classdb_unregister_class" */
typedef void (*GDXClassdbRegisterMethod)(GDXLibraryPtr, const char *class_name, const GDXMethodInfo *);
typedef void (*GDXClassdbRegisterProperty)(GDXLibraryPtr, const char *class_name, const GDXPropertyInfo *,
                                           const char *setter, const char *getter);
typedef void (*GDXClassdbRegisterSignal)(GDXLibraryPtr, const char *class_name, const char *signal,
                                         const GDXPropertyInfo *args, int32_t argc);
typedef void (*GDXClassdbRegisterIntegerConstant)(GDXLibraryPtr, const char *class_name, const char *enum_name,
                                                  const char *constant, int64_t value, GDXBool is_bitfield);
typedef GDXObjectPtr (*GDXClassdbInstantiate)(const char *class_name);            /* "classdb_instantiate" */
typedef GDXBool (*GDXClassdbIsParentClass)(const char *class_name, const char *parent); /* "classdb_is_parent_class" */
typedef uint64_t (*GDXObjectRegister)(GDXObjectPtr object, const char *class_name);/* "object_register" */
typedef void (*GDXObjectUnregister)(uint64_t instance_id);                        /* "object_unregister" */
typedef GDXObjectPtr (*GDXObjectGetInstanceFromId)(uint64_t instance_id);         /* "object_get_instance_from_id" */
typedef void (*GDXObjectDestroy)(GDXObjectPtr object);                           /* "object_destroy" */
typedef void (*GDXObjectCall)(GDXObjectPtr, const char *method, const GDXConstVariantPtr *args, int32_t argc,
                              GDXVariantPtr r_return, GDXCallError *r_error);   /* "object_call" */
typedef GDXBool (*GDXObjectHasMethod)(GDXObjectPtr, const char *method);          /* "object_has_method" */
typedef GDXBool (*GDXObjectSet)(GDXObjectPtr, const char *property, GDXConstVariantPtr value); /* "object_set" */
typedef GDXBool (*GDXObjectGet)(GDXObjectPtr, const char *property, GDXVariantPtr r_value);    /* "object_get" */
typedef int32_t (*GDXObjectEmitSignal)(GDXObjectPtr, const char *signal, const GDXConstVariantPtr *args,
                                       int32_t argc);                            /* "object_emit_signal" */
typedef int32_t (*GDXObjectConnect)(GDXObjectPtr, const char *signal, GDXConstVariantPtr callable,
                                    uint32_t flags);                             /* "object_connect" */
typedef void (*GDXObjectDisconnect)(GDXObjectPtr, const char *signal, GDXConstVariantPtr callable);
typedef GDXBool (*GDXObjectIsConnected)(GDXObjectPtr, const char *signal, GDXConstVariantPtr callable);
typedef void (*GDXObjectGetSignalConnectionList)(GDXObjectPtr, const char *signal, GDXVariantPtr r_array);
/* Queues a call of a Callable (a Variant) for the main thread's next flush; any thread may queue. */
typedef void (*GDXCallableCallDeferred)(GDXConstVariantPtr callable, const GDXConstVariantPtr *args,
                                        int32_t argc);                          /* "callable_call_deferred" */
typedef GDXBool (*GDXObjectHasSignal)(GDXObjectPtr, const char *signal);          /* "object_has_signal" */
typedef GDXVirtualCall (*GDXObjectGetVirtual)(GDXObjectPtr, const char *name);    /* "object_get_virtual" */
typedef void (*GDXObjectNotification)(GDXObjectPtr, int32_t what, GDXBool reversed); /* "object_notification" */
typedef void (*GDXRegisterSingleton)(const char *name, GDXObjectPtr);             /* "global_register_singleton" */
typedef void (*GDXUnregisterSingleton)(const char *name);                         /* "global_unregister_singleton" */
typedef GDXObjectPtr (*GDXGetSingleton)(const char *name);                        /* "global_get_singleton" */
typedef GDXBool (*GDXHasSingleton)(const char *name);                             /* "global_has_singleton" */
typedef GDXBool (*GDXEngineIsEditorHint)(void);                                   /* "engine_is_editor_hint" */
typedef GDXBool (*GDXSettingsHas)(const char *name);                              /* "project_settings_has" */
typedef void (*GDXSettingsGet)(const char *name, GDXVariantPtr r_value);          /* "project_settings_get" */
typedef void (*GDXSettingsSet)(const char *name, GDXConstVariantPtr value);       /* "project_settings_set" */
typedef void (*GDXSettingsAddPropertyInfo)(GDXConstVariantPtr dictionary);        /* "project_settings_add_property_info" */
typedef int32_t (*GDXSettingsSave)(void);                                         /* "project_settings_save" */
typedef void (*GDXSettingsGlobalClassList)(GDXVariantPtr r_array);                /* "project_settings_global_class_list" */
typedef void (*GDXSettingsPropertyList)(GDXVariantPtr r_array);                   /* "project_settings_property_list" */
typedef void (*GDXSettingsGlobalizePath)(const char *path, GDXVariantPtr r_string);/* "project_settings_globalize_path" */
typedef GDXFileHandle (*GDXFileOpen)(const char *path, int32_t mode);             /* "file_open" */
typedef int32_t (*GDXFileGetOpenError)(void);    /* "file_get_open_error": the calling thread's last open */
typedef void (*GDXFileClose)(GDXFileHandle);                                       /* "file_close" */
typedef void (*GDXFileFree)(GDXFileHandle);                                        /* "file_free" */
typedef int32_t (*GDXFileGetError)(GDXFileHandle);                                 /* "file_get_error" */
typedef uint64_t (*GDXFileGetLength)(GDXFileHandle);                               /* "file_get_length" */
typedef uint64_t (*GDXFileGetPosition)(GDXFileHandle);                             /* "file_get_position" */
typedef void (*GDXFileSeek)(GDXFileHandle, uint64_t position);                     /* "file_seek" */
typedef GDXBool (*GDXFileEofReached)(GDXFileHandle);                               /* "file_eof_reached" */
typedef uint64_t (*GDXFileGetBuffer)(GDXFileHandle, uint8_t *dst, uint64_t length);/* "file_get_buffer" */
typedef uint64_t (*GDXFileStoreBuffer)(GDXFileHandle, const uint8_t *src, uint64_t length); /* "file_store_buffer" */
typedef GDXBool (*GDXFileExists)(const char *path);                                /* "file_exists" */
typedef void (*GDXResourceLoad)(const char *path, const char *type_hint, int32_t cache_mode,
                                GDXVariantPtr r_resource);                       /* "resource_load" */
typedef GDXBool (*GDXResourceExists)(const char *path);                            /* "resource_exists" */
typedef void (*GDXThreadSetSafetyChecks)(GDXBool enabled);                         /* "thread_set_safety_checks_enabled" */
typedef GDXObjectPtr (*GDXSceneGetEditedRoot)(void);                               /* "scene_get_edited_root" */
typedef GDXObjectPtr (*GDXSceneGetRoot)(void);                                     /* "scene_get_root" */
typedef double (*GDXEditorGetScale)(void);                                         /* "editor_get_scale" */
typedef int32_t (*GDXEditorSaveScene)(void);                                       /* "editor_save_scene" */
typedef void (*GDXDisplayMousePosition)(double *r_x, double *r_y);                 /* "display_mouse_position" */
/* Whether the calling thread may use nodes in the tree: the main thread, or a thread that turned
 * its thread-safety checks off. */
typedef GDXBool (*GDXThreadNodeAccessAllowed)(void);                               /* "thread_node_access_allowed" */
/* The time step of the current process (or physics) frame, in seconds. */
typedef double (*GDXSceneGetProcessDelta)(GDXBool physics);                        /* "scene_get_process_delta" */
/* Editor plug-in classes the editor makes one node of each while it runs. */
typedef void (*GDXEditorAddPlugin)(const char *class_name);                        /* "editor_add_plugin" */
typedef void (*GDXEditorRemovePlugin)(const char *class_name);                     /* "editor_remove_plugin" */

#ifdef __cplusplus
}
#endif

#endif
