BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)
# WERROR=ON turns warnings into errors (CI).
WERROR ?= OFF
# Where `make install` puts Sprylo; DESTDIR stages it below another folder.
# A leading ~ is the home folder also where the shell passed it on as it is
# (dash expands no ~ after "PREFIX=").
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build program installable install uninstall deb run test test-asan test-tsan clean bench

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
# The program is installed stripped, as the Debian package holds it: its
# debugging symbols stay in the build folder's copy.
# What it installed is listed in $(INSTALLED) for `make uninstall` (CMake's
# own install_manifest.txt is written again by any `cmake --install`, the
# tests' too), each file where it was written: below DESTDIR when one was
# given (CMake's list leaves DESTDIR out). Under sudo the list is handed to
# the build folder's owner.
INSTALLED = $(BUILD)/make-install-manifest.txt
# DESTDIR as the shell sees it: a whole path (a relative one from where make
# runs, where cmake --install runs too) without a trailing slash; empty
# without one.
STAGE = stage="$(DESTDIR)"; \
	case "$$stage" in ""|/*) ;; *) stage="$$PWD/$$stage" ;; esac; \
	while [ "$${stage%/}" != "$$stage" ]; do stage="$${stage%/}"; done
install:
	@test -f $(BUILD)/build.ninja || $(MAKE) configure
	@cmake --build $(BUILD) -j $(JOBS) --target sprylo sprylo-icons sprylo-docs
	@rm -f $(BUILD)/install_manifest.txt
	@prefix="$(PREFIX)"; \
	case "$$prefix" in "~") prefix="$$HOME" ;; "~/"*) prefix="$$HOME/$${prefix#"~/"}" ;; esac; \
	$(STAGE); \
	echo "DESTDIR=\"$$stage\" cmake --install $(BUILD) --strip --prefix \"$$prefix\""; \
	DESTDIR="$$stage" cmake --install $(BUILD) --strip --prefix "$$prefix" || exit 1; \
	rm -f $(INSTALLED) || exit 1; \
	while IFS= read -r f || [ -n "$$f" ]; do \
	    [ -z "$$f" ] || printf '%s%s\n' "$$stage" "$$f"; \
	done < $(BUILD)/install_manifest.txt > $(INSTALLED)
	@chown --reference=$(BUILD) $(BUILD)/install_manifest.txt $(INSTALLED) 2>/dev/null || true

# Removes the files the last `make install` put in place, where it put them
# (run it as that was run: with sudo for /usr/local), and Sprylo's own
# documentation folder. With DESTDIR it removes only below that folder: when
# the last install wrote elsewhere, it removes nothing and says so.
uninstall:
	@test -f $(INSTALLED) || { echo "Nothing to uninstall: $(INSTALLED) (written by make install) is missing." >&2; exit 1; }
	@$(STAGE); \
	if [ -n "$$stage" ]; then \
	    while IFS= read -r f || [ -n "$$f" ]; do \
	        case "$$f" in ""|"$$stage"/*) ;; *) \
	            echo "Nothing removed: the last make install wrote $$f, which is not below DESTDIR $$stage ($(INSTALLED) lists what it wrote)." >&2; \
	            exit 1 ;; \
	        esac; \
	    done < $(INSTALLED); \
	fi; \
	while IFS= read -r f || [ -n "$$f" ]; do \
	    [ -n "$$f" ] || continue; \
	    if [ -e "$$f" ] || [ -L "$$f" ]; then echo "Removing $$f"; rm -f -- "$$f" || exit 1; fi; \
	    case "$$f" in */share/doc/sprylo/*) rmdir -- "$${f%/*}" 2>/dev/null || true ;; esac; \
	done < $(INSTALLED)
	@rm -f $(INSTALLED)

# A Debian package of the same files under /usr: $(BUILD)/sprylo_*.deb.
deb: installable
	cd $(BUILD) && cpack -G DEB

run: program
	$(BUILD)/sprylo $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite under the sanitizers, each in a build folder of its own:
# test-asan with AddressSanitizer, LeakSanitizer and UndefinedBehavior-
# Sanitizer, test-tsan with ThreadSanitizer (CMakeLists.txt sets how their
# runtimes behave). Any report fails its test.
SANITIZER_JOBS ?= 3
# ThreadSanitizer needs the program's memory where it expects it; kernels that
# randomise more address bits than it knows (vm.mmap_rnd_bits above 28) place
# it elsewhere. Its tests run without address randomisation where that can be
# turned off.
NO_ASLR = $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)

test-asan:
	@cmake -S . -B build-asan -G Ninja -DSPRYLO_WERROR=$(WERROR) -DSPRYLO_SANITIZE=address >/dev/null
	@cmake --build build-asan -j $(SANITIZER_JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(SANITIZER_JOBS)

test-tsan:
	@cmake -S . -B build-tsan -G Ninja -DSPRYLO_WERROR=$(WERROR) -DSPRYLO_SANITIZE=thread >/dev/null
	@$(NO_ASLR) cmake --build build-tsan -j $(SANITIZER_JOBS)
	cd build-tsan && QT_QPA_PLATFORM=offscreen $(NO_ASLR) ctest --output-on-failure -j $(SANITIZER_JOBS)

# Every benchmark runs, also after one that failed, and a summary of one
# line per benchmark ends the run (scripts/run-benchmarks.sh). When one
# failed, the summary names it; make's own "Error 1" follows it.
bench: build
	@bash scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD)
