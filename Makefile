# The two commands of the README.  Each does the whole set-up first.
#   make demo   set up, build, convert the bundled sample cabinet
#   make test   set up, build, run every test, check the Debian package, then
#               run every test again under the sanitizers
#   make fuzz   build the fuzz targets with clang and run each one briefly
#   make dist   the distribution disk: the installer and its files, in $(BUILD)/dist
#   make package  the Debian package of the whole tool set, in $(BUILD)/package
JOBS       ?= $(shell nproc)
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
CMAKE_FLAGS ?=

.PHONY: all setup configure build demo test test-normal test-package test-sanitize fuzz bench dist package clean

all: build

setup:
	@scripts/setup

# A build directory is configured once; CMAKE_FLAGS given later are applied
# to it (cmake runs again with them), never silently left out.
configure: setup
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ -n "$(strip $(CMAKE_FLAGS))" ]; then \
	  echo cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS); \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKAVRIN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

dist: configure
	cmake --build $(BUILD) -j $(JOBS) --target dist
	@echo "dist: the distribution disk is $(BUILD)/dist (run its INSTALL)"

package: build
	cd $(BUILD) && cpack -G DEB

test-package: package
	@scripts/check-package $(BUILD)

test: test-normal test-package test-sanitize

fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_FUZZ=ON -DKAVRIN_GUI=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@fuzz/run $(FUZZ_BUILD) $${FUZZ_SECONDS:-30}

bench: build
	@bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
