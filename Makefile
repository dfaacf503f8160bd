BUILD      ?= build
# What `make run` builds: the program, its library and its help, without the tests (DIALMERA_TESTS=OFF).
RUN_BUILD  ?= build-run
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CTEST_ARGS ?= --output-on-failure -j$(JOBS)

# Per-user install: the program folder holds the program, its library and its help; the journal and the
# settings live in the data folder, $XDG_DATA_HOME/dialmera, as the package's program keeps them.
PREFIX      ?= $(HOME)/.local
PROGRAM_DIR ?= $(PREFIX)/lib/dialmera
# tools/install.sh reads both from its environment; no path is pasted into a command line.
export PREFIX PROGRAM_DIR

.PHONY: all deps deps-run deps-deb build build-run install uninstall run test test-sanitize fuzz deb deb-chroot test-deb fresh-check screenshots bench bench-idle clean

all: build

# What building and testing need.
deps:
	@tools/install-deps.sh build test

# What building the program and running it need, nothing of the tests.
deps-run:
	@tools/install-deps.sh build run

# What building and checking the Debian package needs.
deps-deb:
	@tools/install-deps.sh build deb

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# The program, its library, its help and the icons, in a build folder of their own without the tests, so
# that `make test` afterwards finds its own folder as it left it. The compiler's output goes to a log and
# shows only when the build fails.
build-run: deps-run
	@[ -f $(RUN_BUILD)/CMakeCache.txt ] || cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALMERA_TESTS=OFF >/dev/null
	@echo "Building the program in $(RUN_BUILD) (the first time takes minutes; log: $(RUN_BUILD)/build.log)"
	@cmake --build $(RUN_BUILD) -j$(JOBS) >$(RUN_BUILD)/build.log 2>&1 || { tail -n 40 $(RUN_BUILD)/build.log; exit 1; }

install: build-run
	@tools/install.sh install $(RUN_BUILD)

uninstall:
	tools/install.sh uninstall

# The installed copy runs, so the journal never lives inside the build folder. It keeps the terminal until
# it ends ("Выход" in the tray icon's menu).
run: install
	@echo "Starting $$PROGRAM_DIR/dialmera: its icon is in the tray; \"Выход\" in the icon's menu ends it."
	@"$$PROGRAM_DIR/dialmera"

test: build
	cd $(BUILD) && ctest $(CTEST_ARGS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDIALMERA_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j$(JOBS)
	cd $(SAN_BUILD) && ctest $(CTEST_ARGS)

# The parsers under libFuzzer with ASan and UBSan (clang, a build folder of its own): each target runs
# FUZZ_SECONDS from its seeds in fuzz/corpus; a finding fails the target, its input kept in build-fuzz/findings.
FUZZ_SECONDS ?= 30
fuzz:
	@tools/install-deps.sh fuzz
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian package, dialmera_VERSION_ARCH.deb, built with dpkg-buildpackage into $(BUILD)/deb.
deb: deps-deb
	tools/build-deb.sh $(BUILD)

# The source package and the package built in a clean Debian 12 chroot (debootstrap, from this machine's
# apt sources) with only what debian/control names installed: a missing build dependency stops it. Root only.
deb-chroot:
	@tools/install-deps.sh deb
	tools/build-deb-chroot.sh $(BUILD)

# The package checked as a user gets it: lintian, then installed on this machine with apt-get (root
# only), used, removed and purged; every user's data are left alone.
test-deb: deb
	tests/package/package_test.sh $(BUILD)/deb

# The README's two commands on a minimal Debian 12 made by debootstrap (variant minbase) from this machine's
# apt sources, with only git and sudo added, entered as a machine of its own, as a user with sudo rights:
# a table of each step's exit status and time. Root only; many minutes; not in CI.
fresh-check:
	@tools/install-deps.sh deb test
	tools/fresh-check.sh $(BUILD)/fresh

# Also at twice the scale, as on a high-density screen: build/screenshots/scale2/.
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/dialmera-screenshots $(BUILD)/screenshots
	QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 $(BUILD)/tools/dialmera-screenshots $(BUILD)/screenshots/scale2

bench: build
	for b in $(BUILD)/bench/*_bench; do $$b; done

# Idle cost beside the floor program (bench/idle/floor_tray.cpp), under Xvfb with a tray; needs only these three targets.
IDLE_SECONDS ?= 120
IDLE_ROUNDS  ?= 5
bench-idle: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) --target dialmera rasapi32 floor_tray -j$(JOBS)
	bench/idle_compare.sh "$(BUILD)" $(IDLE_SECONDS) $(IDLE_ROUNDS)

clean:
	rm -rf --one-file-system $(BUILD) $(RUN_BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
