#include "extension/src/vx_file_io_handler_godot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include "extension/src/vexlo_error.h"
#include "memory/VxMemoryMgr.h"
#include "stream/VxStreamMgr.h"

using namespace godot;

namespace {

bool is_separator(char32_t c) { return c == '/' || c == '\\'; }

// True when the relative name stays below the folder it is appended to: not absolute (no leading
// separator, no "scheme://", no drive letter) and no ".." component.
bool stays_inside(const String &name) {
    const int64_t length = name.length();
    if (length > 0 && is_separator(name[0])) return false;
    if (name.contains(":")) return false;  // "res://x", "C:x"
    int64_t start = 0;
    for (int64_t i = 0; i <= length; ++i) {
        if (i == length || is_separator(name[i])) {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

String open_name(const VxFileOpenData &open_data) {
    return open_data.pszFileName ? String::utf8(open_data.pszFileName) : String();
}

} // namespace

VxIOHookGodot::VxIOHookGodot() : device_id(VX_INVALID_DEVICE_ID) {}

VxIOHookGodot::~VxIOHookGodot() { term(); }

VXRESULT VxIOHookGodot::init(const VxDeviceSettings &settings) {
    if (device_id != VX_INVALID_DEVICE_ID) return VX_Success;
    return VX::StreamMgr::CreateDevice(settings, this, device_id);
}

void VxIOHookGodot::term() {
    if (device_id == VX_INVALID_DEVICE_ID) return;
    VX::StreamMgr::DestroyDevice(device_id);
    device_id = VX_INVALID_DEVICE_ID;
}

void VxIOHookGodot::set_base_path(const String &path) {
    std::lock_guard<std::mutex> lock(path_lock);
    base_path = path;
}

void VxIOHookGodot::set_language_folder(const String &folder) {
    std::lock_guard<std::mutex> lock(path_lock);
    language_folder = folder;
}

String VxIOHookGodot::get_base_path() const {
    std::lock_guard<std::mutex> lock(path_lock);
    return base_path;
}

String VxIOHookGodot::get_language_folder() const {
    std::lock_guard<std::mutex> lock(path_lock);
    return language_folder;
}

VXRESULT VxIOHookGodot::resolve_path(const VxFileOpenData &open_data, String &r_path) const {
    String base;
    String language;
    {
        std::lock_guard<std::mutex> lock(path_lock);
        base = base_path;
        language = language_folder;
    }
    String path = base;
    String extension;
    bool uses_language = false;
    if (open_data.eOpenMode == VX_OpenModeRead && open_data.pFlags) {
        const VxFileSystemFlags &flags = *open_data.pFlags;
        if (flags.uCompanyID == VXCOMPANYID_CORVANE) {
            if (flags.uCodecID == VX_CODECID_BANK) {
                extension = ".bnk";
            } else {
                path += "Media/";
                extension = ".vxm";
            }
            if (flags.bIsLanguageSpecific) {
                uses_language = true;
                path += language + "/";
            }
        } else if (flags.uCompanyID == VXCOMPANYID_EXTERNAL_SOURCE) {
            extension = ".vxm";
        }
    }
    if (uses_language && !stays_inside(language)) {
        r_path = String();
        return VX_InvalidParameter;
    }
    if (open_data.fileID == VX_INVALID_FILE_ID) {
        const String name = open_name(open_data);
        if (!stays_inside(name)) {
            r_path = String();
            return VX_InvalidParameter;
        }
        path += name;
    } else {
        path += String::num_uint64(open_data.fileID) + extension;
    }
    r_path = path;
    return VX_Success;
}

VxFileDesc *VxIOHookGodot::create_descriptor(const VxFileDesc *source) {
    void *memory = VxAlloc(VxMemID_Streaming, sizeof(VxFileDesc));
    if (!memory) return nullptr;
    if (source) return new (memory) VxFileDesc(*source);
    std::memset(memory, 0, sizeof(VxFileDesc));
    return new (memory) VxFileDesc();
}

void VxIOHookGodot::note_open_failure(const String &reason) {
    std::lock_guard<std::mutex> lock(failure_lock);
    // A bank is looked for in its language folder, then beside it: both places are the reason.
    if (open_failure.is_empty())
        open_failure = reason;
    else if (reason != last_failure)
        open_failure += ", and " + reason;
    last_failure = reason;
}

String VxIOHookGodot::take_open_failure() {
    std::lock_guard<std::mutex> lock(failure_lock);
    String reason = open_failure;
    open_failure = String();
    last_failure = String();
    return reason;
}

void VxIOHookGodot::free_file(VxFileDesc *file_desc, FileHandle *handle) {
    if (handle) memdelete(handle);
    if (file_desc) VxFree(VxMemID_Streaming, file_desc);
}

VXRESULT VxIOHookGodot::open(const VxFileOpenData &open_data, VxFileDesc *&r_file_desc) {
    r_file_desc = create_descriptor();
    if (!r_file_desc) return VX_InsufficientMemory;

    int mode = 0;
    switch (open_data.eOpenMode) {
        case VX_OpenModeRead: mode = FileAccess::READ; break;
        case VX_OpenModeWrite:
        case VX_OpenModeWriteOverwrite: mode = FileAccess::WRITE; break;
        case VX_OpenModeReadWrite: mode = FileAccess::READ_WRITE; break;
        default: vexlo_report_assert("!\"Unknown open mode\"", __FILE__, __LINE__); break;
    }

    String path;
    const VXRESULT resolved = resolve_path(open_data, path);
    if (resolved != VX_Success) {
        const bool named = open_data.fileID == VX_INVALID_FILE_ID && !stays_inside(open_name(open_data));
        note_open_failure((named ? "the name '" + open_name(open_data) + "'" : "the language folder '" + get_language_folder() + "'") +
                          " is refused: a name must stay inside the banks folder (no '..' part, no leading '/', no "
                          "'res://' or other scheme)");
        free_file(r_file_desc, nullptr);
        r_file_desc = nullptr;
        return resolved;
    }

    FileHandle *handle = memnew(FileHandle);
    if (!handle) {
        free_file(r_file_desc, nullptr);
        r_file_desc = nullptr;
        return VX_InsufficientMemory;
    }
    handle->file = FileAccess::open(path, static_cast<FileAccess::ModeFlags>(mode));
    if (FileAccess::get_open_error() != OK || handle->file.is_null()) {
        // The folder, not the file: the monitor's own line names the file and the paths tried.
        const Error error = FileAccess::get_open_error();
        const String base_dir = path.get_base_dir();
        const String folder = base_dir.ends_with("/") ? base_dir : base_dir + "/";
        note_open_failure(error == ERR_FILE_NOT_FOUND ? "no such file in " + folder
                                                      : "it cannot be opened in " + folder + " (Godot error " +
                                                            String::num_int64(static_cast<int64_t>(error)) + ")");
        free_file(r_file_desc, handle);
        r_file_desc = nullptr;
        return VX_UnknownFileError;
    }
    take_open_failure();  // an earlier place tried is no reason any more
    r_file_desc->iFileSize = static_cast<VxInt64>(handle->file->get_length());
    r_file_desc->uStartBlock = 0;
    r_file_desc->hFile = reinterpret_cast<VxFileHandle>(handle);
    r_file_desc->deviceID = device_id;
    return VX_Success;
}

void VxIOHookGodot::read(VxFileDesc &file_desc, const VxIoHeuristics &, VxAsyncIOTransferInfo &io_transfer_info) {
    const bool usable = io_transfer_info.pBuffer != nullptr && file_desc.hFile != VxFileHandle(-1);
    VEXLO_CHECK(usable, "io_transfer_info.pBuffer != nullptr && in_file_desc.hFile != VxFileHandle(-1)");
    if (!usable) {
        io_transfer_info.pCallback(&io_transfer_info, VX_Fail);
        return;
    }
    Ref<FileAccess> file = reinterpret_cast<FileHandle *>(file_desc.hFile)->file;
    if (file->get_position() != io_transfer_info.uFilePosition) file->seek(io_transfer_info.uFilePosition);
    const PackedByteArray bytes = file->get_buffer(io_transfer_info.uRequestedSize);
    size_t bytes_read = static_cast<size_t>(bytes.size());
    if (bytes_read > io_transfer_info.uRequestedSize) bytes_read = io_transfer_info.uRequestedSize;
    if (bytes_read > 0) std::memcpy(io_transfer_info.pBuffer, bytes.ptr(), bytes_read);
    if (bytes_read != static_cast<size_t>(io_transfer_info.uRequestedSize)) {
        vexlo_report_assert("bytes_read == static_cast<size_t>(io_transfer_info.uRequestedSize)", __FILE__, __LINE__);
        io_transfer_info.pCallback(&io_transfer_info, VX_Fail);
        return;
    }
    io_transfer_info.pCallback(&io_transfer_info, VX_Success);
}

void VxIOHookGodot::write(VxFileDesc &file_desc, const VxIoHeuristics &, VxAsyncIOTransferInfo &io_transfer_info) {
    const bool usable = io_transfer_info.pBuffer != nullptr && file_desc.hFile != VxFileHandle(-1);
    VEXLO_CHECK(usable, "io_transfer_info.pBuffer != nullptr && in_file_desc.hFile != VxFileHandle(-1)");
    if (!usable) {
        io_transfer_info.pCallback(&io_transfer_info, VX_Fail);
        return;
    }
    Ref<FileAccess> file = reinterpret_cast<FileHandle *>(file_desc.hFile)->file;
    if (file->get_position() != io_transfer_info.uFilePosition) file->seek(io_transfer_info.uFilePosition);
    PackedByteArray bytes;
    bytes.resize(io_transfer_info.uRequestedSize);
    if (io_transfer_info.uRequestedSize > 0)
        std::memcpy(bytes.ptrw(), io_transfer_info.pBuffer, io_transfer_info.uRequestedSize);
    const uint64_t before = file->get_position();
    file->store_buffer(bytes);
    const size_t bytes_written = static_cast<size_t>(file->get_position() - before);
    if (bytes_written != static_cast<size_t>(io_transfer_info.uRequestedSize) || file->get_error() != OK) {
        vexlo_report_assert("bytes_written == static_cast<size_t>(io_transfer_info.uRequestedSize)", __FILE__, __LINE__);
        io_transfer_info.pCallback(&io_transfer_info, VX_Fail);
        return;
    }
    io_transfer_info.pCallback(&io_transfer_info, VX_Success);
}

void VxIOHookGodot::cancel(VxFileDesc &, VxAsyncIOTransferInfo &, bool &) {}

VXRESULT VxIOHookGodot::Close(VxFileDesc *in_pFileDesc) {
    if (!in_pFileDesc) return VX_Fail;
    VEXLO_CHECK(in_pFileDesc->hFile != VxFileHandle(-1), "in_file_desc->hFile != VxFileHandle(-1)");
    FileHandle *handle =
        in_pFileDesc->hFile != VxFileHandle(-1) ? reinterpret_cast<FileHandle *>(in_pFileDesc->hFile) : nullptr;
    bool closed = handle != nullptr;
    if (handle && handle->file.is_valid()) {
        handle->file->close();
        // The end of the file, reached by the last read, is no failure of the close.
        const Error error = handle->file->get_error();
        closed = error == OK || error == ERR_FILE_EOF;
    }
    // The stream manager never retries a close: the descriptor and the handle go either way, and a
    // failed close is still reported by the result.
    free_file(in_pFileDesc, handle);
    return closed ? VX_Success : VX_Fail;
}

VxUInt32 VxIOHookGodot::GetBlockSize(VxFileDesc &) { return 1; }

void VxIOHookGodot::GetDeviceDesc(VxDeviceDesc &out_deviceDesc) {
    static const char kName[] = "Blocking Device";
    out_deviceDesc.deviceID = device_id;
    out_deviceDesc.bCanRead = true;
    out_deviceDesc.bCanWrite = true;
    const size_t capacity = sizeof(out_deviceDesc.szDeviceName) / sizeof(out_deviceDesc.szDeviceName[0]);
    size_t length = 0;
    for (; kName[length] && length + 1 < capacity && length + 1 < 16; ++length)
        out_deviceDesc.szDeviceName[length] = static_cast<VxUtf16>(kName[length]);
    out_deviceDesc.szDeviceName[length] = 0;
    out_deviceDesc.uStringSize = static_cast<VxUInt32>(length + 1);
}

VxUInt32 VxIOHookGodot::GetDeviceData() { return 1; }

VXRESULT VxIOHookGodot::OutputSearchedPaths(VXRESULT, const VxFileOpenData &in_fileOpen, char *out_searchedPath,
                                            VxInt32 in_pathSize) {
    if (!out_searchedPath || in_pathSize <= 0) return VX_Fail;
    out_searchedPath[0] = 0;
    String paths;
    String path;
    if (resolve_path(in_fileOpen, path) == VX_Success) paths = path;
    // A localised bank that is not in the language folder is looked for beside it next.
    const VxFileSystemFlags *flags = in_fileOpen.pFlags;
    if (flags && flags->bIsLanguageSpecific && flags->uCompanyID == 0 && VX::IsBankCodecID(flags->uCodecID)) {
        VxFileSystemFlags outside = *flags;
        outside.bIsLanguageSpecific = false;
        VxFileOpenData open_outside = in_fileOpen;
        open_outside.pFlags = &outside;
        if (resolve_path(open_outside, path) == VX_Success && path != paths)
            paths = paths.is_empty() ? path : paths + "; " + path;
    }
    if (paths.is_empty()) return VX_Fail;
    const CharString utf8 = paths.utf8();
    const size_t capacity = static_cast<size_t>(in_pathSize) - 1;
    const size_t length = std::min(static_cast<size_t>(utf8.length()), capacity);
    std::memcpy(out_searchedPath, utf8.get_data(), length);
    out_searchedPath[length] = 0;
    return VX_Success;
}

void VxIOHookGodot::BatchOpen(VxUInt32 in_uNumFiles, VxAsyncFileOpenData **in_ppItems) {
    for (VxUInt32 i = 0; i < in_uNumFiles; ++i) {
        VxAsyncFileOpenData *item = in_ppItems[i];
        const VXRESULT result = open(*item, item->pFileDesc);
        item->pCallback(item, result);
    }
}

void VxIOHookGodot::BatchRead(VxUInt32 in_uNumTransfers, BatchIoTransferItem *in_pTransferItems) {
    for (VxUInt32 i = 0; i < in_uNumTransfers; ++i) {
        BatchIoTransferItem &item = in_pTransferItems[i];
        read(*item.pFileDesc, item.ioHeuristics, *item.pTransferInfo);
    }
}

void VxIOHookGodot::BatchWrite(VxUInt32 in_uNumTransfers, BatchIoTransferItem *in_pTransferItems) {
    for (VxUInt32 i = 0; i < in_uNumTransfers; ++i) {
        BatchIoTransferItem &item = in_pTransferItems[i];
        write(*item.pFileDesc, item.ioHeuristics, *item.pTransferInfo);
    }
}

void VxIOHookGodot::BatchCancel(VxUInt32 in_uNumTransfers, BatchIoTransferItem *in_pTransferItems,
                                bool **io_ppbCancelAllTransfersForThisFile) {
    for (VxUInt32 i = 0; i < in_uNumTransfers; ++i) {
        bool ignored = false;
        bool &cancel_all = io_ppbCancelAllTransfersForThisFile ? *io_ppbCancelAllTransfersForThisFile[i] : ignored;
        cancel(*in_pTransferItems[i].pFileDesc, *in_pTransferItems[i].pTransferInfo, cancel_all);
    }
}

VXRESULT VxFileIOHandlerGodot::init(const VxDeviceSettings &settings) {
    if (!VX::StreamMgr::GetFileLocationResolver()) VX::StreamMgr::SetFileLocationResolver(this);
    hook.init(settings);
    return hook.get_device_id() != VX_INVALID_DEVICE_ID ? VX_Success : VX_Fail;
}

void VxFileIOHandlerGodot::term() {
    if (VX::StreamMgr::GetFileLocationResolver() == this) VX::StreamMgr::SetFileLocationResolver(nullptr);
    hook.term();
}
