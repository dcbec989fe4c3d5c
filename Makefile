# make run    build the sim preset and run a short tour of the plugins in hostsim
# make test   install what is missing, build all three presets and run every test
# make dist   the shipping DLLs and their files under dist/, in the game's folder layout
# make bench  benchmarks of the cores (native preset) and of the HUD's frame (sim preset)
JOBS ?= 2
PRESETS := sim native win32

.PHONY: setup run test dist bench build-sim build-native build-win32 clean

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

clean:
	rm -rf build dist
