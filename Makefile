BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)
# WERROR=ON turns warnings into errors (CI).
WERROR ?= OFF
# Where `make install` puts Sprylo; DESTDIR stages it below another folder.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build program installable install deb run test clean bench

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DSPRYLO_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: no tests, no benchmarks.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sprylo

# What is installed: the program, the icon's bitmaps and the compressed
# manual page and changelog, not the tests.
installable: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sprylo sprylo-icons sprylo-docs

# Builds what is missing without configuring again, so that `make program`
# followed by `sudo make install` leaves no file of the build owned by root.
install:
	@test -f $(BUILD)/build.ninja || $(MAKE) configure
	@cmake --build $(BUILD) -j $(JOBS) --target sprylo sprylo-icons sprylo-docs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the same files under /usr: $(BUILD)/sprylo_*.deb.
deb: installable
	cd $(BUILD) && cpack -G DEB

run: program
	$(BUILD)/sprylo $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done
	@for s in bench/*.sh; do echo "== $$s"; bash $$s $(BUILD)/sprylo; done

clean:
	rm -rf $(BUILD)
