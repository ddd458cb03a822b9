# Nightrun: the two commands a fresh Debian machine needs are `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
PKGS  := cmake ninja-build g++ ccache libgtest-dev libgmock-dev libbenchmark-dev \
         liblua5.1-0-dev lua5.1 libsqlite3-dev libssl-dev zlib1g-dev pkg-config \
         libbullet-dev libboost-dev libboost-graph-dev clang libclang-rt-dev llvm libcurl4-openssl-dev libfftw3-dev libmpg123-dev libjpeg-dev \
         lld libsquish-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev libepoxy-dev libpng-dev libegl1 libx11-dev xvfb \
         xdotool
RUN_FRAMES ?= 24000
RUN_RACE ?= demo_sprint
# make run draws the race on the GL device (offscreen where there is no display) and writes
# pictures of it; RUN_DRAW= runs it on the headless null device instead.
RUN_DRAW ?= --device gl --pictures pictures --picture-frames 254,501,1500,4542
# ccache keys compilations by paths relative to the checkout and ignores the build folder's own
# path, so a second clone of the same tree (CI's, say) reuses what this one compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build test test-shuffle references run run-pursuit run-mission run-front-end run-career play online-demo bench bench-build sanitize-build sanitize tsan clean

deps:
	@missing=""; for p in $(PKGS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# CTest runs at most JOBS tests that keep a core busy at once (each takes one of the JOBS "cpus"
# slots of the resource spec written here) and, beside them, up to TEST_WAITING tests that mostly
# wait on the network or the clock (the online runs, the speech and lobby tests:
# NR_WAITING_TESTS in cmake/Nightrun.cmake), each taking one of its TEST_WAITING "waits" slots.
TEST_WAITING ?= 3
CTEST_CPUS = printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpus": [{"id": "0", "slots": %d}], "waits": [{"id": "0", "slots": %d}]}]}\n' \
	  $(JOBS) $(TEST_WAITING) > ctest-cpus.json
CTEST_RUN = ctest --output-on-failure -j $$(( $(JOBS) + $(TEST_WAITING) )) --resource-spec-file ctest-cpus.json

test: build
	cd $(BUILD) && $(CTEST_CPUS) && $(CTEST_RUN)

# The whole suite once per seed of SHUFFLE_SEEDS, each program's tests in the order its seed
# shuffles them: a test that passes only after (or without) another fails here. SHUFFLE_ARGS
# passes ctest a selection (CI shuffles the unit test programs: -E '^program_tests_').
SHUFFLE_SEEDS ?= 1 2 3
SHUFFLE_ARGS ?=
test-shuffle: build
	cd $(BUILD) && $(CTEST_CPUS) && for seed in $(SHUFFLE_SEEDS); do echo "test-shuffle: seed $$seed"; \
	  GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$$seed $(CTEST_RUN) $(SHUFFLE_ARGS) || exit 1; done

# The program tests compare the pictures they draw with the references in tests/app/references
# (by their signal-to-noise ratio); a change that alters a picture on purpose writes them again here.
references: build
	cd $(BUILD) && $(CTEST_CPUS) && NIGHTRUN_UPDATE_REFERENCES=1 $(CTEST_RUN) -R program_tests

# Our own ad service on loopback for a run (the city's zone, its surfaces given one creative): it
# writes its key where the run reads its service key setting and its port into $(BUILD)/ads; the
# run's ad client talks to it, and it is stopped when the run ends (its summary line printed). A
# service that cannot start leaves the run without one.
AD_SERVICE_START = mkdir -p $(BUILD)/ads && rm -f $(BUILD)/ads/port && \
	{ $(BUILD)/tools/nightrun_ad_service --key-file $(abspath $(BUILD))/demo/adservice.key \
	  --port-file $(abspath $(BUILD))/ads/port > $(BUILD)/ads/service.log 2>&1 & service=$$!; }; \
	for i in $$(seq 100); do [ -s $(BUILD)/ads/port ] && break; sleep 0.1; done; \
	port=$$(cat $(BUILD)/ads/port 2>/dev/null); ads=$${port:+127.0.0.1:$$port}
AD_SERVICE_STOP = kill $$service 2>/dev/null; wait $$service 2>/dev/null; \
	tail -n 1 $(abspath $(BUILD))/ads/service.log
# The program in the demo content's folder with the run's documents, media cache and ad service;
# its switches follow.
AD_RUN_PROGRAM = cd $(BUILD)/demo && NIGHTRUN_DOCUMENTS=$(abspath $(BUILD))/documents \
	  NIGHTRUN_LOCAL_APPDATA=$(abspath $(BUILD))/local NIGHTRUN_AD_SERVICE=$$ads \
	  $(abspath $(BUILD))/src/app/nightrun

# The demo content is written into $(BUILD)/demo, which is the content root of the run. The run
# plays the demo's sprint race, "demo_sprint": the player's car and seven opponents from the grid
# to the results, the player's car driven by its own AI, every frame 1/60 s of game time whatever
# the machine's speed; it prints a line per second of race time and the results, saves the career
# and ends by itself back in free roaming (RUN_FRAMES is only a bound). RUN_RACE names another
# race ("demo_circuit"). Its saves go to $(BUILD)/documents (the user's documents folder of the
# run), so a second run loads the career the first one saved.
run: build
	$(BUILD)/tools/make_demo_content $(BUILD)/demo
	$(BUILD)/tools/make_demo_damage $(BUILD)/demo
	rm -rf $(BUILD)/demo/pictures && mkdir -p $(BUILD)/demo/pictures
	$(AD_SERVICE_START); \
	$(AD_RUN_PROGRAM) --frames $(RUN_FRAMES) --fixed-frames --race $(RUN_RACE) --autopilot $(RUN_DRAW); \
	status=$$?; $(AD_SERVICE_STOP); \
	if [ -n "$(RUN_DRAW)" ]; then echo "make run: pictures of the race (frame 254: the grid under the countdown, frame 501:" \
	  "the pack leaving the grid, frame 1500: a corner from the chasing camera, frame 4542: the results screen):"; ls $(abspath $(BUILD))/demo/pictures/*.png; fi; \
	exit $$status

# The pursuit run: free roam in the demo city with the player's car driven by the content's
# pursuit script (RUN_PURSUIT: escape or arrest) until the police lose it or arrest it; and the
# front-end run: the demo's front-end script through the title, the menus, the career and the
# world map. Each starts our ad service as make run does, and its ad client talks to it.
# It draws on the GL device and writes the pictures of the pursuit's camera shots (the helicopter,
# the road block); RUN_PURSUIT_DRAW= runs it on the headless null device instead.
RUN_PURSUIT ?= escape
RUN_PURSUIT_DRAW ?= --device gl --pictures pursuit-pictures --picture-screens
run-pursuit: build
	$(BUILD)/tools/make_demo_content $(BUILD)/demo
	$(BUILD)/tools/make_demo_damage $(BUILD)/demo
	rm -rf $(BUILD)/demo/pursuit-pictures && mkdir -p $(BUILD)/demo/pursuit-pictures
	$(AD_SERVICE_START); \
	$(AD_RUN_PROGRAM) --frames $(RUN_FRAMES) --fixed-frames --pursuit $(RUN_PURSUIT) $(RUN_PURSUIT_DRAW); \
	status=$$?; $(AD_SERVICE_STOP); \
	if [ -n "$(RUN_PURSUIT_DRAW)" ]; then echo "make run-pursuit: pictures of the pursuit's camera shots:"; \
	  ls $(abspath $(BUILD))/demo/pursuit-pictures/*.png 2>/dev/null || echo "  (none: no shot was taken)"; fi; \
	exit $$status

# The mission run: the demo's mission (RUN_MISSION) from the career's free roam: its rival comes
# into the world through the encounter manager and the camera's opponent shot follows it, until the
# mission ends and the game roams again. It starts our ad service as make run does. It draws on the GL device and writes a picture every 20
# frames from the 200th to the 700th into $(BUILD)/demo/mission-pictures; RUN_MISSION_DRAW= runs
# it on the null device.
RUN_MISSION ?= demo_rival
RUN_MISSION_DRAW ?= --device gl --pictures mission-pictures --picture-frames $(shell seq -s, 200 20 700)
run-mission: build
	$(BUILD)/tools/make_demo_content $(BUILD)/demo
	$(BUILD)/tools/make_demo_damage $(BUILD)/demo
	rm -rf $(BUILD)/demo/mission-pictures && mkdir -p $(BUILD)/demo/mission-pictures
	$(AD_SERVICE_START); \
	$(AD_RUN_PROGRAM) --frames $(RUN_FRAMES) --fixed-frames --mission $(RUN_MISSION) $(RUN_MISSION_DRAW); \
	status=$$?; $(AD_SERVICE_STOP); exit $$status

# The front-end run draws on the GL device and writes a picture of each screen it shows into
# $(BUILD)/demo/screens ("screen_NN_<movie>.png"); FRONT_END_DRAW= runs it on the null device.
FRONT_END_DRAW ?= --device gl --pictures screens --picture-screens
run-front-end: build
	$(BUILD)/tools/make_demo_content $(BUILD)/demo
	$(BUILD)/tools/make_demo_damage $(BUILD)/demo
	rm -rf $(BUILD)/demo/screens && mkdir -p $(BUILD)/demo/screens
	$(AD_SERVICE_START); \
	$(AD_RUN_PROGRAM) --frames 11600 --fixed-frames --input-script frontend.txt --autopilot $(FRONT_END_DRAW); \
	status=$$?; $(AD_SERVICE_STOP); \
	if [ -n "$(FRONT_END_DRAW)" ]; then echo "make run-front-end: pictures of the screens it showed:"; \
	  ls $(abspath $(BUILD))/demo/screens/*.png; fi; \
	exit $$status

# The career's run: the demo's career script (career.txt): the career chosen, its world map opened
# from play, the event E101 chosen there and won by the player's AI, the career paid and saved,
# quit. A second run loads the career with the cash the event paid.
run-career: build
	$(BUILD)/tools/make_demo_content $(BUILD)/demo
	$(BUILD)/tools/make_demo_damage $(BUILD)/demo
	$(AD_SERVICE_START); \
	$(AD_RUN_PROGRAM) --frames 8000 --fixed-frames --input-script career.txt --autopilot; \
	status=$$?; $(AD_SERVICE_STOP); exit $$status

# The game played in a 1280x720 window on the screen (it needs a display): free roam in the demo
# city, the keyboard or a pad driving, sound on the speakers, in real time; closing the window ends
# it. Its display settings are kept in $(BUILD)/play-registry, its saves with make run's.
# PLAY_SWITCHES are more of the program's switches: "--front-end" makes the main menu wait for the
# player's choice (a quick race, the career) after the title instead of starting free roam itself.
PLAY_SWITCHES ?=
play: build
	$(BUILD)/tools/make_demo_content $(BUILD)/demo
	$(BUILD)/tools/make_demo_damage $(BUILD)/demo
	cd $(BUILD)/demo && NIGHTRUN_DOCUMENTS=$(abspath $(BUILD))/documents \
	  NIGHTRUN_REGISTRY=$(abspath $(BUILD))/play-registry $(abspath $(BUILD))/src/app/nightrun --window \
	  $(PLAY_SWITCHES)

# Our own online service on loopback (accounts on 18940: the framed key=value protocol over SSL 3.0; the
# lobby on 14300 with its UDP ECHO), its state in $(BUILD)/online/nightrun_service.db so it
# survives a restart; it serves until interrupted, or for ONLINE_SECONDS when that is set.
ONLINE_SECONDS ?= 0
online-demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target nightrun_service
	mkdir -p $(BUILD)/online
	$(BUILD)/tools/nightrun_service --db $(BUILD)/online/nightrun_service.db --seconds $(ONLINE_SECONDS)

# Builds every benchmark program without running it (CI does this so a benchmark that stops
# building is seen at once).
bench-build: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

# Builds every benchmark program, runs each once (medians of 3 repetitions) and prints one table of
# our figure beside the peer's, as listed in bench/pairs.tsv; the table is also written to
# $(BUILD)/bench/ratios.txt. BENCH_ARGS goes to every program (e.g. --benchmark_min_time=0.1).
BENCH_ARGS ?=
bench: bench-build
	python3 tools/bench/bench_table.py --build $(BUILD) $(BENCH_ARGS)

# The sanitizer suite under AddressSanitizer, LeakSanitizer and UBSan (the test programs of the
# readers of outside bytes, the threads and the allocators: NR_SANITIZE_SUITE in cmake/Nightrun.cmake;
# CMAKE_ARGS=-DNR_SANITIZE_ALL=ON takes every program), and a short fuzzing pass over every fuzz
# target, in one clang build folder.
SANITIZE_BUILD ?= $(BUILD)-sanitize
sanitize-build: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DNR_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_ARGS) >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target nr_sanitize_suite

sanitize: sanitize-build
	cd $(SANITIZE_BUILD) && $(CTEST_CPUS) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(CTEST_RUN)

# The tests of threads, jobs, file systems and the program under ThreadSanitizer, in their own
# build folder; any reported race fails the test that made it.
TSAN_BUILD ?= $(BUILD)-tsan
TSAN_TESTS := host_tests jobs_tests core_memory_tests zt_tests ostrel_tests physics_base_tests shell_tests engine_loop_tests \
              program_tests net_tests damage_tests mox_tests dresk_tests audiocore_tests audiolibs_tests \
              renderdevice_tests physics_debugger_tests movie_tests adclient_tests gameaudio_tests speech_tests \
              online_tests
# Tests that run part of a program under their own name: the UI host's render-thread hand-off.
TSAN_PART_TESTS := frontend_handoff_tests
TSAN_PART_TARGETS := frontend_tests
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DNR_TSAN=ON $(CMAKE_ARGS) >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS) $(TSAN_PART_TARGETS)
	cd $(TSAN_BUILD) && $(CTEST_CPUS) && TSAN_OPTIONS=second_deadlock_stack=1:history_size=4:suppressions=$(CURDIR)/tools/tsan.supp \
	  $(CTEST_RUN) -R '^($(shell echo $(TSAN_TESTS) $(TSAN_PART_TESTS) | tr ' ' '|'))(_[a-z0-9_]+)?$$'

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD)
