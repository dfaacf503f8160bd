BUILD      ?= build
SAN_BUILD  ?= build-sanitize
JOBS       ?= $(shell nproc)
CTEST_ARGS ?= --output-on-failure -j$(JOBS)

# Per-user install: the program folder holds the program and, beside it, its journal and settings.
PREFIX      ?= $(HOME)/.local
PROGRAM_DIR ?= $(PREFIX)/lib/dialmera
# tools/install.sh reads both from its environment; no path is pasted into a command line.
export PREFIX PROGRAM_DIR

.PHONY: all deps deps-run build install uninstall run test test-sanitize screenshots bench bench-idle clean

all: build

deps:
	@tools/install-deps.sh

# What reading the help needs at run time: a CHM viewer and the desktop's opener.
deps-run:
	@tools/install-deps.sh run

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

install: build
	tools/install.sh install $(BUILD)

uninstall:
	tools/install.sh uninstall

# The installed copy runs, so the journal never lives inside the build folder.
run: deps-run install
	"$$PROGRAM_DIR/dialmera"

test: build
	cd $(BUILD) && ctest $(CTEST_ARGS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDIALMERA_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j$(JOBS)
	cd $(SAN_BUILD) && ctest $(CTEST_ARGS)

# Also at twice the scale, as on a high-density screen: build/screenshots/scale2/.
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/dialmera-screenshots $(BUILD)/screenshots
	QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 $(BUILD)/tools/dialmera-screenshots $(BUILD)/screenshots/scale2

bench: build
	for b in $(BUILD)/bench/*_bench; do $$b; done

# Idle cost beside a minimal tray program, under Xvfb with a tray; needs only these three targets.
IDLE_SECONDS ?= 30
IDLE_ROUNDS  ?= 3
bench-idle: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) --target dialmera rasapi32 minimal_tray -j$(JOBS)
	bench/idle_compare.sh "$(BUILD)" $(IDLE_SECONDS) $(IDLE_ROUNDS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
