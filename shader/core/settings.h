// The plugin's settings: static objects, each bound to one key of one section of Lyrex.ini,
// kept in one list so that they are read together at start-up and written back at exit.
#pragma once
#include <string>
#include <vector>

namespace lyrex {

class globalbase {
 public:
  globalbase(const char* file, const char* section, const char* key) : file_(file), section_(section), key_(key) {}
  globalbase(const globalbase&) = delete;
  globalbase& operator=(const globalbase&) = delete;

  // Appends this setting to the SettingsList.
  void Register();
  // Writes the current value to the INI file; false when it could not.
  virtual bool Save() = 0;
  // Reads the value from the INI file; a missing key keeps the current value.
  virtual void Load() = 0;
  // The full path of the setting's INI file.
  std::string Path(bool forLoad) const;

 protected:
  ~globalbase() = default;

  const char* file_;
  const char* section_;
  const char* key_;
};

template <typename T>
class global;

template <>
class global<bool> final : public globalbase {
 public:
  global(const char* file, const char* section, const char* key, bool value)
      : globalbase(file, section, key), value_(value) {
    Register();
  }
  bool Save() override;
  void Load() override;
  bool Get() const { return value_; }
  void Set(bool value) { value_ = value; }

 private:
  bool value_;
};

template <>
class global<char*> final : public globalbase {
 public:
  // Longest value read from the INI file (its read buffer holds 100 bytes).
  static constexpr int kMaxLength = 99;

  global(const char* file, const char* section, const char* key, const char* value)
      : globalbase(file, section, key), value_(value) {
    Register();
  }
  bool Save() override;
  // An empty value in the INI file keeps the current one.
  void Load() override;
  const char* Get() const { return value_.c_str(); }
  void Set(const char* value) { value_ = value; }

 private:
  std::string value_;
};

// Every setting in registration order; the list does not own them.
std::vector<globalbase*>& SettingsList();
void LoadAllSettings();
void SaveAllSettings();

// The settings of the plugin, in registration order.
extern global<bool> bUseDepthBuffer;
extern global<bool> bUseRAWZfix;
extern global<bool> bSaveData;
extern global<bool> bLoadData;
extern global<bool> bEnableInterOp;
extern global<bool> bUseShaderList;
extern global<char*> sShaderListFile;

}  // namespace lyrex
