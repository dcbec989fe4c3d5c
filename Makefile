# make run    build the sim preset and run a short tour of the plugins in hostsim
# make test   install what is missing, build all three presets and run every test
# make dist   the shipping DLLs and their files under dist/, in the game's folder layout, and their zip
# make bench  benchmarks of the cores (native preset) and of the HUD's and the shader plugin's frames (sim preset)
# make fuzz   the fuzz targets for FUZZ_SECONDS each (clang, build/fuzz), seeded with the tests' files
JOBS ?= 2
FUZZ_SECONDS ?= 60
PRESETS := sim native win32

.PHONY: setup run test dist bench fuzz build-sim build-native build-win32 clean

setup:
	@bash tools/setup.sh

build-sim build-native build-win32: setup
	@cmake --preset $(@:build-%=%) >/dev/null
	@cmake --build --preset $(@:build-%=%) -j $(JOBS)

run: build-sim
	./hostsim examples/tour.hsim

test: build-sim build-native build-win32
	@for preset in $(PRESETS); do \
	  echo "== tests: $$preset"; \
	  ctest --preset $$preset -j $(JOBS) || exit 1; \
	done

dist: build-win32
	@bash tools/make_dist.sh build/win32 dist

bench: build-native build-sim
	./build/native/bench/benchmarks
	qemu-i386-static build/sim/bench/sim/hud_bench
	qemu-i386-static build/sim/bench/sim/lyrex_bench
	./build/sim/fxrun/fxrun_bench
	qemu-i386-static build/sim/bench/sim/effect_read_bench

fuzz: setup
	@cmake -S . -B build/fuzz -DVARNIK_BUILD=native -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build/fuzz --target cosave_reader_fuzz lyrex_records_fuzz -j $(JOBS)
	@mkdir -p build/fuzz/corpus/cosave build/fuzz/corpus/lyrex
	./build/fuzz/fuzz/cosave_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 -timeout=5 \
	  build/fuzz/corpus/cosave tests/fixtures/cosave
	./build/fuzz/fuzz/lyrex_records_fuzz -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 -timeout=5 \
	  build/fuzz/corpus/lyrex

clean:
	rm -rf build dist
