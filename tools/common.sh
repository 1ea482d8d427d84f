# Sourced by the build, test and check scripts (with `root` set to the project folder): the compiler
# cache settings and the configuration of a Linux build folder.

export CCACHE_SLOPPINESS=time_macros # JUCE's __DATE__ would otherwise defeat the cache
export CCACHE_BASEDIR="$root"         # so clones in other folders share the cache
export CCACHE_NOHASHDIR=1             # the same, with debug info on

configure_build() { # folder [cmake arguments...]
    cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${@:2}" >/dev/null
}
