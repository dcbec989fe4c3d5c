// The co-save's costs: writing then reading a co-save of 100,000 strings of 32 bytes and
// 1,000 arrays of 1,000 elements, beside writing and reading as many bytes through plain file
// calls (counter speed_vs_plain_files: 1 is as fast, the goal is at least 0.5; ours_ms and plain_ms
// are the median round trips); and our CRC-32
// against zlib's crc32 on 64 MB (counter speed_vs_zlib: the goal is at least 1).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scripting/cosave/cosave_format.h"
#include "scripting/cosave/cosave_stores.h"
#include "scripting/cosave/crc32.h"
#include "scripting/stores/array_store.h"
#include "scripting/strings/object_names.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

constexpr int kStrings = 100000, kArrays = 1000, kElements = 1000;

void FillStores() {
  ModTable.Build({"A.esm", "B.esp"});
  Strings.ResetList();
  Arrays.ResetList();
  FixedNames.Clear();
  for (int i = 0; i < kStrings; ++i) AddString(i % 2, std::string(32, char('a' + i % 26)), false, false);
  for (int a = 0; a < kArrays; ++a) {
    TypeArray& body = Arrays.At(CreateArray(1, kElements, false, false)).payload;
    for (int i = 0; i < kElements; ++i) body.SetItem(i, ElementKind::Integer, 0, uint32_t(a * i));
  }
}

const std::string& FilePath() {
  static const std::string path = (std::filesystem::temp_directory_path() / "varnik_bench.varnik").string();
  return path;
}

void WriteFile(const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(FilePath().c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The writer's pieces straight into a file, as the plugin writes them.
struct FileOutput : CoSaveOutput {
  std::FILE* file;
  bool Write(const void* data, size_t size) override { return std::fwrite(data, 1, size, file) == size; }
};

std::vector<uint8_t> ReadFile(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::FILE* file = std::fopen(FilePath().c_str(), "rb");
  const size_t read = std::fread(bytes.data(), 1, size, file);
  std::fclose(file);
  bytes.resize(read);
  return bytes;
}

// The co-save read where the reader asks, as the plugin reads it.
struct FileInput : CoSaveInput {
  std::FILE* file;
  uint64_t size;
  uint64_t Size() const override { return size; }
  bool ReadAt(uint64_t offset, void* data, size_t count) override {
    return std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(data, 1, count, file) == count;
  }
};

uint32_t SameID(uint32_t formID) { return formID; }
void NoName(uint32_t, const std::string&) {}

// One save and one load of the stores, as the hooks run them.
size_t CoSaveRoundTrip() {
  FileOutput out;
  out.file = std::fopen(FilePath().c_str(), "wb");
  EncodeStores(out, 1000, nullptr);
  std::fclose(out.file);
  FileInput in;
  in.file = std::fopen(FilePath().c_str(), "rb");
  in.size = std::filesystem::file_size(FilePath());
  const CoSaveHead head = CheckCoSave(in);
  ResetStoresForLoad();
  StoreLoader loader(SameID, NoName);
  ReadCoSaveBlocks(head, loader);
  std::fclose(in.file);
  return size_t(in.size);
}

void PlainRoundTrip(const std::vector<uint8_t>& bytes) {
  WriteFile(bytes);
  benchmark::DoNotOptimize(ReadFile(bytes.size()).data());
}

template <typename Fn>
double SecondsOf(int64_t times, Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < times; ++i) fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void BM_CoSaveWriteRead(benchmark::State& state) {
  FillStores();
  size_t size = 0;
  for (auto _ : state) size = CoSaveRoundTrip();
  // The same number of bytes through plain file calls, in the same run: the two round trips
  // taken in turns and the median of each, so that a busy moment slows both alike.
  const std::vector<uint8_t> plain(size, 0x5A);
  std::vector<double> plainSeconds, oursSeconds;
  for (int64_t i = 0; i < std::max<int64_t>(state.iterations(), 15); ++i) {
    plainSeconds.push_back(SecondsOf(1, [&] { PlainRoundTrip(plain); }));
    oursSeconds.push_back(SecondsOf(1, [] { CoSaveRoundTrip(); }));
  }
  const double plainMedian = Median(plainSeconds), oursMedian = Median(oursSeconds);
  state.counters["speed_vs_plain_files"] = plainMedian / oursMedian;
  state.counters["ours_ms"] = oursMedian * 1e3;
  state.counters["plain_ms"] = plainMedian * 1e3;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  std::filesystem::remove(FilePath());
}
BENCHMARK(BM_CoSaveWriteRead)->Unit(benchmark::kMillisecond);

void BM_PlainFileWriteRead(benchmark::State& state) {
  FillStores();
  CoSaveBytes out;
  EncodeStores(out, 1000, nullptr);
  const std::vector<uint8_t> plain(out.bytes.size(), 0x5A);
  for (auto _ : state) PlainRoundTrip(plain);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
  std::filesystem::remove(FilePath());
}
BENCHMARK(BM_PlainFileWriteRead)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& Data64MB() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> bytes(64 << 20);
    uint32_t seed = 1;
    for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    return bytes;
  }();
  return data;
}

void BM_Crc32_64MB(benchmark::State& state) {
  const std::vector<uint8_t>& data = Data64MB();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(0, data.data(), data.size()));
  const int64_t times = std::max<int64_t>(state.iterations(), 3);
  const double zlibSeconds =
      SecondsOf(times, [&] { benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size()))); });
  const double oursSeconds = SecondsOf(times, [&] { benchmark::DoNotOptimize(Crc32(0, data.data(), data.size())); });
  state.counters["speed_vs_zlib"] = zlibSeconds / oursSeconds;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32_64MB)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32_64MB(benchmark::State& state) {
  const std::vector<uint8_t>& data = Data64MB();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ZlibCrc32_64MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnik
