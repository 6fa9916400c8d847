# Two commands for a fresh machine:
#   make run   install what is missing, build, start the program
#   make test  install what is missing, build, run every test (plain, then ASan+UBSan)

PACKAGES := g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libsqlite3-dev tmux clang libclang-rt-14-dev \
            khard calcurse python3-vobject python3-icalendar abook man-db
JOBS     ?= $(shell nproc)
BUILD    ?= build
SANBUILD ?= build-sanitize
PREFIX   ?= /usr/local

.PHONY: all deps build build-sanitize run test test-plain test-sanitize bench crash-trials clean check-layers install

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

run: build
	@sh tools/run.sh $(BUILD)

test: test-plain test-sanitize

test-plain: build
	sh tools/check_layers.sh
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

clean:
	rm -rf $(BUILD) $(SANBUILD)
