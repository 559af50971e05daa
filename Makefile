# Front door: `make` builds a release binary, `make test` builds with sanitizers
# and runs every test, `make demo` shows the program at work.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
TEST_DIR := build/debug
CMAKE_GEN := -G Ninja

.PHONY: all deps release test demo install bench fuzz clean

all: release

deps:
	@scripts/install-deps.sh

release: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
	@ninja -C $(RELEASE_DIR) -j $(JOBS) qv qv_man

test: deps
	@cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null
	@ninja -C $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest -j $(JOBS) --output-on-failure

# The demo needs the local test service, which lives in the tests tree: configure
# with tests on but build only the two programs. The service is never installed.
demo: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON >/dev/null
	@ninja -C $(RELEASE_DIR) -j $(JOBS) qv qv-test-service
	@scripts/demo.sh $(RELEASE_DIR)/qv $(RELEASE_DIR)/tests/qv-test-service

install: release
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 0755 $(RELEASE_DIR)/qv $(DESTDIR)$(PREFIX)/bin/qv
	install -d $(DESTDIR)$(PREFIX)/share/bash-completion/completions
	install -d $(DESTDIR)$(PREFIX)/share/zsh/site-functions
	install -d $(DESTDIR)$(PREFIX)/share/fish/vendor_completions.d
	$(RELEASE_DIR)/qv completion bash > $(DESTDIR)$(PREFIX)/share/bash-completion/completions/qv
	$(RELEASE_DIR)/qv completion zsh > $(DESTDIR)$(PREFIX)/share/zsh/site-functions/_qv
	$(RELEASE_DIR)/qv completion fish > $(DESTDIR)$(PREFIX)/share/fish/vendor_completions.d/qv.fish
	install -d $(DESTDIR)$(PREFIX)/share/man/man1
	install -m 0644 $(RELEASE_DIR)/man/*.1 $(DESTDIR)$(PREFIX)/share/man/man1

bench: release
	@scripts/install-deps.sh hyperfine time
	@bench/startup.sh $(RELEASE_DIR)/qv

fuzz: deps
	@cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF >/dev/null
	@ninja -C build/fuzz -j $(JOBS)

clean:
	rm -rf build
