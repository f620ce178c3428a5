# Front door: `make test`, `make demo`, `make bench`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTATE_CROP_WERROR=ON

.PHONY: deps configure build test cross demo bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# The AArch64 cross build alone (also part of `make test`): built with Debian's cross compiler, run under qemu-user.
cross: build
	ctest --test-dir $(BUILD) -R '^cross\.' --output-on-failure

demo: build
	mkdir -p $(BUILD)/demo && $(BUILD)/tools/rotate-crop --angle -7.5 --out $(BUILD)/demo/output.png --compare $(BUILD)/demo/compare.png

# First whether PoCL vectorised each kernel (a kernel it did not runs several times slower), then the timings.
bench: build
	bash bench/vector_report.sh $(BUILD) || echo "bench: a kernel is not vectorised (see above)"
	$(BUILD)/bench/rotate-crop-bench
	bash bench/gpu_cost_table.sh $(BUILD)

clean:
	rm -rf $(BUILD)
