// The script extender's records and calls, as every plugin of this project sees them.
// All records are 32-bit little-endian with their fields in order; calls use the C
// calling convention.
#pragma once
#include <cstddef>
#include <cstdint>

// Game records that the host passes through without the plugins looking inside.
struct TESForm;
struct TESObjectREFR;
struct Script;
struct ScriptEventList;
struct ScriptLineBuffer;
struct ScriptBuffer;

enum HostParamType : uint32_t {
  kParamType_String = 0,
  kParamType_Integer = 1,
  kParamType_Float = 2,
  kParamType_InventoryObject = 3,  // a base object
  kParamType_ObjectRef = 4,        // an object reference
};

struct HostParamDef {
  const char* typeName;
  uint32_t typeID;
  uint32_t isOptional;
};

// The handler's eight arguments; ScriptResult is the double the handler sets.
using ScriptResult = double;
using CommandExecuteFn = bool (*)(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj,
                                  TESObjectREFR* containingObj, Script* scriptObj,
                                  ScriptEventList* eventList, ScriptResult* result,
                                  uint32_t* opcodeOffsetPtr);
using CommandParseFn = bool (*)(uint32_t numParams, HostParamDef* paramInfo, ScriptLineBuffer* lineBuf,
                                ScriptBuffer* scriptBuf);

// The same eight arguments kept together, for code below the handler.
struct CommandExecuteContext {
  HostParamDef* paramInfo;
  void* scriptData;
  TESObjectREFR* thisObj;
  TESObjectREFR* containingObj;
  Script* scriptObj;
  ScriptEventList* eventList;
  ScriptResult* result;
  uint32_t* opcodeOffsetPtr;
};

struct HostCommandDef {
  const char* longName;
  const char* shortName;  // "" when the command has no alias
  uint32_t opcode;        // 0; the host assigns it
  const char* helpText;
  uint16_t needsParent;
  uint16_t numParams;
  HostParamDef* params;
  CommandExecuteFn execute;
  CommandParseFn parse;  // null: the host's default
  void* eval;
  uint32_t flags;
};

struct HostPluginInfo {
  uint32_t infoVersion;
  const char* name;
  uint32_t version;
};

struct HostInterface {
  uint32_t obseVersion;
  uint32_t oblivionVersion;
  uint32_t editorVersion;
  uint32_t isEditor;
  bool (*RegisterCommand)(HostCommandDef* info);
  void (*SetOpcodeBase)(uint32_t opcode);
  void* (*QueryInterface)(uint32_t id);
  uint32_t (*GetPluginHandle)();
};

using HostPluginHandle = uint32_t;
using HostCallback = void (*)();

enum : uint32_t { kInterface_Serialization = 1, kInterface_Messaging = 4 };

struct HostSerializationInterface {
  uint32_t version;
  void (*SetSaveCallback)(HostPluginHandle plugin, HostCallback callback);
  void (*SetLoadCallback)(HostPluginHandle plugin, HostCallback callback);
  void (*SetNewGameCallback)(HostPluginHandle plugin, HostCallback callback);
  bool (*WriteRecord)(uint32_t type, uint32_t version, const void* buffer, uint32_t length);
  void* reserved1;  // open / write record data: not used by these plugins
  void* reserved2;
  bool (*GetNextRecordInfo)(uint32_t* type, uint32_t* version, uint32_t* length);
  uint32_t (*ReadRecordData)(void* buffer, uint32_t length);
  bool (*ResolveFormId)(uint32_t savedID, uint32_t* outID);
};

struct HostMessage {
  const char* sender;
  uint32_t type;
  uint32_t dataLen;
  void* data;
};
enum : uint32_t { kMessage_ExitGame = 1, kMessage_LoadGame = 3, kMessage_SaveGame = 4 };
using HostMessageCallback = void (*)(HostMessage* message);

struct HostMessagingInterface {
  uint32_t version;
  bool (*RegisterListener)(HostPluginHandle plugin, const char* sender, HostMessageCallback callback);
};

// The game keeps a form's ID at offset 0x0C of every form.
constexpr std::size_t kFormIdOffset = 0x0C;
inline uint32_t FormIdOf(const void* form) {
  return form ? *reinterpret_cast<const uint32_t*>(static_cast<const char*>(form) + kFormIdOffset) : 0;
}

// Export markers: PLUGIN_API for what other modules call by name, DLL_ENTRY for the
// library's entry routine (called by the loader, exported only where the loader looks it up).
#ifdef _WIN32
#define PLUGIN_API extern "C" __declspec(dllexport)
#define DLL_ENTRY extern "C"
#else
#define PLUGIN_API extern "C" __attribute__((visibility("default")))
#define DLL_ENTRY PLUGIN_API
#endif

// Host entry points that every plugin exports.
using PluginQueryFn = bool (*)(const HostInterface* host, HostPluginInfo* info);
using PluginLoadFn = bool (*)(const HostInterface* host);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostCommandDef) == 0x28);
static_assert(offsetof(HostCommandDef, execute) == 0x18);
static_assert(sizeof(HostInterface) == 0x20);
static_assert(offsetof(HostSerializationInterface, ResolveFormId) == 0x24);
#endif
