// The engine's files through Godot's FileAccess: VxIOHookGodot is the low-level I/O hook of one
// streaming device (every transfer is done inside the stream manager's call: "Blocking Device"),
// VxFileIOHandlerGodot the file-location resolver that owns it.
//
// Files live under the base path: banks by ID as "<id>.bnk", media as "Media/<id>.vxm", external
// sources as "<id>.vxm", language-specific files in the language folder; names are used as they
// come. Names and the language folder come from scripts and bank content: an absolute name or a
// ".." component is refused, so that no open leaves the base path.
#pragma once

#include <mutex>

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/string.hpp>

#include "stream/IVxLowLevelIOHook.h"
#include "stream/VxStreamTypes.h"

class VxIOHookGodot : public VX::StreamMgr::IVxLowLevelIOHook {
public:
    // The record behind an open file; its address is the descriptor's hFile.
    struct FileHandle {
        godot::Ref<godot::FileAccess> file;
    };

    VxIOHookGodot();
    ~VxIOHookGodot() override;

    // Creates the streaming device over this hook (allocates; starts its I/O thread). While a
    // device exists, a further call keeps it and succeeds: a repeated start must not leave the
    // first device behind.
    VXRESULT init(const VxDeviceSettings &settings);
    // Destroys the device (blocks until its I/O thread has ended); nothing when there is none.
    void term();
    VxDeviceID get_device_id() const { return device_id; }

    // Folder under which files are looked up, and the language sub-folder. Script thread; the
    // I/O thread reads them under the same lock, for opens that come afterwards.
    void set_base_path(const godot::String &path);
    void set_language_folder(const godot::String &folder);
    godot::String get_base_path() const;
    godot::String get_language_folder() const;

    // The path an open resolves to (empty with VX_InvalidParameter for a refused name or
    // language folder). No allocation of the engine; takes the path lock.
    VXRESULT resolve_path(const VxFileOpenData &open_data, godot::String &r_path) const;

    // A descriptor in the "Streaming" category, cleared or a copy; null when memory is short.
    VxFileDesc *create_descriptor(const VxFileDesc *source = nullptr);
    VXRESULT open(const VxFileOpenData &open_data, VxFileDesc *&r_file_desc);
    void read(VxFileDesc &file_desc, const VxIoHeuristics &heuristics, VxAsyncIOTransferInfo &io_transfer_info);
    void write(VxFileDesc &file_desc, const VxIoHeuristics &heuristics, VxAsyncIOTransferInfo &io_transfer_info);
    void cancel(VxFileDesc &file_desc, VxAsyncIOTransferInfo &io_transfer_info, bool &io_cancel_all);

    // ---- IVxLowLevelIOHook (called on the device's I/O thread; every call blocks on the file) ----
    VXRESULT Close(VxFileDesc *in_pFileDesc) override;
    VxUInt32 GetBlockSize(VxFileDesc &in_fileDesc) override;
    void GetDeviceDesc(VxDeviceDesc &out_deviceDesc) override;
    VxUInt32 GetDeviceData() override;
    void BatchOpen(VxUInt32 in_uNumFiles, VxAsyncFileOpenData **in_ppItems) override;
    void BatchRead(VxUInt32 in_uNumTransfers, BatchIoTransferItem *in_pTransferItems) override;
    void BatchWrite(VxUInt32 in_uNumTransfers, BatchIoTransferItem *in_pTransferItems) override;
    void BatchCancel(VxUInt32 in_uNumTransfers, BatchIoTransferItem *in_pTransferItems,
                     bool **io_ppbCancelAllTransfersForThisFile) override;
    // The path(s) an open of that file tries, "; " between them: the resolved path and, for a
    // localised bank, the same name beside the language folder. Takes the path lock.
    VXRESULT OutputSearchedPaths(VXRESULT in_result, const VxFileOpenData &in_fileOpen, char *out_searchedPath,
                                 VxInt32 in_pathSize) override;

    // Why the last open failed, in words ("no file at res://.../Demo.bnk"), cleared as it is
    // taken; empty when no open failed since. The bank calls that wait for their open report it.
    godot::String take_open_failure();

private:
    void free_file(VxFileDesc *file_desc, FileHandle *handle);
    void note_open_failure(const godot::String &reason);

    mutable std::mutex failure_lock;
    godot::String open_failure;  // the reasons since the last take, ", and " between them
    godot::String last_failure;  // the last one noted (a name refused twice is said once)

    VxDeviceID device_id;
    mutable std::mutex path_lock;  // base path and language folder
    godot::String base_path;
    godot::String language_folder;
};

class VxFileIOHandlerGodot : public VX::StreamMgr::IVxFileLocationResolver {
public:
    // Installs this handler as the file-location resolver when none is installed, then creates
    // the device: VX_Success when a device exists afterwards, VX_Fail otherwise.
    VXRESULT init(const VxDeviceSettings &settings);
    // Uninstalls this handler when it is the resolver, then destroys the device.
    void term();
    void set_banks_path(const godot::String &path) { hook.set_base_path(path); }
    void set_language_folder(const godot::String &folder) { hook.set_language_folder(folder); }

    VxIOHookGodot &get_hook() { return hook; }

private:
    VxIOHookGodot hook;
};
