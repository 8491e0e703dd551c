"""A binary as the packages ship it, which the benchmark measures too."""


def strip_as_shipped(session, source, target, debug, epoch):
    """A binary as the packages ship it: stripped, with a debug link to its
    symbols. objcopy writes the time into the PE header it rewrites: the
    epoch's (the packages' date), not the hour of stripping."""
    environ = dict(session.environ, SOURCE_DATE_EPOCH=str(epoch))
    objcopy = "i686-w64-mingw32-objcopy"
    return (session.run([objcopy, "--only-keep-debug", source, debug], env=environ) == 0
            and session.run([objcopy, "--strip-all", f"--add-gnu-debuglink={debug}", source, target],
                            env=environ) == 0)
