// The command table of the sound plugin, the checks every command shares, and the volume
// setters and getters.
#include <iterator>

#include "game/console.h"
#include "game/script.h"
#include "game/sound.h"
#include "host/command_records.h"
#include "sound/command_table.h"
#include "sound/sound_state.h"
#include "sound/volume.h"

namespace wendrel {

uint8_t Supported = 1;
float LastSetMusicVolume = -1.0f;
float CurrentMusicVolume = 0;
std::atomic<uint8_t> Fading{0};

void Complain(const char* text) { game::ConsolePrint("%s", text); }

namespace {

using game::SoundGlobals;

// ---- Volumes --------------------------------------------------------------------------------

// One of the four plain volumes: where the game stores it and where the sound globals hold it.
struct Channel {
  Address stored;
  float SoundGlobals::*field;
};
constexpr Channel kMaster{game::kStoredMaster, &SoundGlobals::master};
constexpr Channel kEffects{game::kStoredEffects, &SoundGlobals::effects};
constexpr Channel kFoot{game::kStoredFoot, &SoundGlobals::foot};
constexpr Channel kVoice{game::kStoredVoice, &SoundGlobals::voice};

// Without sound globals (the game has none yet) setters change nothing and getters answer -1.
template <const Channel& C>
void SetVolume(const SoundArgs& args, double&) {
  if (!IsVolumeNumber(args.value[0])) return;
  if (SoundGlobals* sound = game::Sound()) sound->*C.field = ClampVolume(args.value[0]);
}

// Method 0 reads the game's stored value, any other the live one.
template <const Channel& C>
void GetVolume(const SoundArgs& args, double& result) {
  if (args.method == 0) {
    result = GameVar<float>(C.stored);
  } else if (SoundGlobals* sound = game::Sound()) {
    result = sound->*C.field;
  }
}

void SetMusicVolume(const SoundArgs& args, double&) {
  if (Fading) return Complain("Can't set music volume while fading.");
  if (!IsVolumeNumber(args.value[0])) return;
  const float volume = ClampVolume(args.value[0]);
  LastSetMusicVolume = volume;
  SoundGlobals* sound = game::Sound();
  if (!sound) return;
  if (args.method == 2) {
    sound->music = sound->musicVolume = volume;
    return;
  }
  CurrentMusicVolume = volume;
  game::SetMusicVolume(sound, volume, args.method == 0 ? 0 : 1);
}

// The game scales music by the master volume, so the music is applied again unless a fade owns it.
void SetMasterVolume(const SoundArgs& args, double& result) {
  if (!IsVolumeNumber(args.value[0])) return;
  SetVolume<kMaster>(args, result);
  SoundGlobals* sound = game::Sound();
  if (Fading || !sound) return;
  CurrentMusicVolume = ClampVolume(sound->musicVolume);
  game::SetMusicVolume(sound, CurrentMusicVolume, 0);
}

// Method 0: the stored value; 1: the live value; 2 (default): what SetMusicVolume last chose.
void GetMusicVolume(const SoundArgs& args, double& result) {
  if (Fading && args.method != 0) return Complain("Music volume is in transition. Returning -1.");
  if (args.method == 0) {
    result = GameVar<float>(game::kStoredMusic);
    return;
  }
  SoundGlobals* sound = game::Sound();
  if (args.method != 1 && LastSetMusicVolume >= 0)
    result = LastSetMusicVolume;
  else if (sound)
    result = sound->musicVolume;
}

// ---- The command table ------------------------------------------------------------------------

#define RUN(handler) handler
const SoundCommand kCommands[] = {
#include "sound/command_rows.inc"
};
#undef RUN
constexpr int kCommandCount = int(std::size(kCommands));
static_assert(kCommandCount == 12);

void Run(const SoundCommand& command, const CommandExecuteContext& c) {
  *c.result = InitialResult(command.kind);
  SoundArgs args;
  args.method = command.defaultMethod;
  // One output pointer per parameter, in order.
  void* out[3] = {};
  for (int i = 0, floats = 0; i < command.paramCount; ++i) {
    switch (command.params[i].typeID) {
      case kParamType_Float: out[i] = &args.value[floats++]; break;
      case kParamType_Integer: out[i] = &args.method; break;
      default: out[i] = args.text; break;
    }
  }
  if (!game::ExtractArgs(c.paramInfo, c.scriptData, c.opcodeOffsetPtr, c.thisObj, c.containingObj, c.scriptObj,
                   c.eventList, out[0], out[1], out[2]))
    return;
  if (!Supported) {
    switch (command.kind) {
      case Kind::Setter: return Complain("Unsupported Oblivion version. Will ignore command.");
      case Kind::Getter: return Complain("Unsupported Oblivion version. Will return -1.");
      case Kind::PlayMusic: return Complain("Unsupported Oblivion version.");
    }
  }
  command.run(args, *c.result);
}

void RunRow(int index, const CommandExecuteContext& context) {
  common::Guarded(LogCaught, kCommands[index].name, [&] { Run(kCommands[index], context); });
}

}  // namespace

void RegisterCommands(const HostInterface* host) { RegisterCommandTable<RunRow>(host, kOpcodeBase, kCommands); }

}  // namespace wendrel
