# Two commands for a fresh machine:
#   make run   install what is missing, build, start the program
#   make test  install what is missing, check the style, build, run every test (plain, then
#              ASan+UBSan), and compile the tree with clang too

PACKAGES := g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libsqlite3-dev tmux clang clang-format libclang-rt-14-dev \
            khard calcurse python3-vobject python3-icalendar abook man-db \
            libcurl4-openssl-dev libexpat1-dev radicale vdirsyncer openssl neomutt
JOBS     ?= $(shell nproc)
BUILD    ?= build
SANBUILD ?= build-sanitize
CLANGBUILD ?= build-clang
FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZERS  ?= csv_contacts vcard_contacts
PREFIX   ?= /usr/local

.PHONY: all deps build build-sanitize build-clang run test test-plain test-sanitize check-style bench crash-trials fuzz clean install

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)

# The tree also compiles with clang (no tests are run from this build).
build-clang: deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANGBUILD) -DCMAKE_BUILD_TYPE= -DQV_WERROR=ON >/dev/null
	cmake --build $(CLANGBUILD) -j $(JOBS)

run: build
	@sh tools/run.sh $(BUILD)

test: check-style test-plain test-sanitize build-clang

# The layer order of the folders and the house style of every C++ file.
check-style: deps
	sh tools/check_layers.sh
	sh tools/check_format.sh

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=/staging/root]
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)

# The long run of the crash and power-loss trials (a short one is in `test`).
crash-trials: build
	cmake --build $(BUILD) --target crash_trials

# The fuzz targets of tests/fuzz (libFuzzer, with AddressSanitizer and
# UBSan), FUZZ_SECONDS each, from their seeds (tests/fuzz/seeds/NAME) and
# the exchange fixtures; what they find new is kept in $(FUZZBUILD)/corpus
# for the next run.  Not part of `test`.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
	  -DQV_SANITIZE=ON >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS) --target $(foreach f,$(FUZZERS),fuzz_$(f)_fuzz)
	@for name in $(FUZZERS); do \
	  corpus=$(FUZZBUILD)/corpus/$$name; mkdir -p $$corpus; \
	  dict=""; [ -f tests/fuzz/$$name.dict ] && dict="-dict=tests/fuzz/$$name.dict"; \
	  echo "== $$name: $(FUZZ_SECONDS) s"; \
	  $(FUZZBUILD)/fuzz_$${name}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZBUILD)/$$name- $$dict $$corpus tests/fuzz/seeds/$$name \
	    tests/exchange/fixtures || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(SANBUILD) $(CLANGBUILD) $(FUZZBUILD)
