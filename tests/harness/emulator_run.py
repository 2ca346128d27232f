"""What a run of DOSBox (dosbox.py) and a run of DOSBox-X (dosboxx.py) share:
the run's own folder, the waits with their time limits, the screen read back
by the calibration, and the timing the measuring scripts gather.

A subclass sets TIMES_VARIABLE (the environment variable naming the
measuring script's file of run times), SCREEN_TIMEOUT, SCREEN_PAUSE and
CALIBRATION_PAUSE (the default limit of wait_for() and the pauses between
two screens read), STEADY_CALIBRATION (whether the calibration screen is
taken until two pictures in a row agree), and gives _shot_to_read() and _calibration_shot(end)
(screenshots as the calibration reads them), _end_calibration(), describe()
and close(); it sets self.calibration, self.process, self.program and the
times started_at, ready_at and ended_at as the run goes; program_ended()
where _wait_for() is asked to stop at the program's end."""

import os
import tempfile
import time

from harness import dosbox_screen, figures


class Failure(AssertionError):
    """An emulator run that did not do what the case waited for."""


class EmulatorRun:
    TIMES_VARIABLE = None
    SCREEN_TIMEOUT = 60.0
    SCREEN_PAUSE = 0.0
    CALIBRATION_PAUSE = 0.0
    STEADY_CALIBRATION = False

    def __init__(self, prefix, settings, environment, tools, calibration_program):
        """The run's own folder (named from `prefix`), the case's settings
        and DOS environment (the host suites' PATH by default), the `tools`
        for Y: ({"NAME.EXE": host path}), CALIBRAT.EXE among them when the
        run calibrates."""
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.settings = settings or {}
        self.environment = dict(environment if environment is not None
                                else {"PATH": "C:\\WINDOWS;C:\\DOS"})
        self.tools = dict(tools or {})
        if calibration_program:
            self.tools["CALIBRAT.EXE"] = calibration_program
        self.calibrating = bool(calibration_program)
        self.calibration = None
        self.rendering = None
        self.process = None
        self.program = None
        self.started_at = self.ready_at = self.ended_at = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, name):
        """A file in the run's own folder."""
        return os.path.join(self.dir, name)

    def _log_tail(self, name, title):
        """The last lines of the run's log file `name`, under `title`, for
        describe(); [] when there is none."""
        try:
            with open(self.path(name), "rb") as f:
                return ["%s:\n%s" % (title, f.read().decode(errors="replace")[-800:])]
        except OSError:
            return []

    def configuration_text(self, sections, autoexec):
        """A dosbox.conf: `sections` ({"dos": {"xms": "true"}}) with the case's
        own settings (self.settings) over them, then the [autoexec] lines."""
        for section, values in self.settings.items():
            sections.setdefault(section, {}).update(values)
        lines = []
        for section, values in sections.items():
            lines.append("[%s]" % section)
            lines += ["%s=%s" % item for item in values.items()]
        lines.append("[autoexec]")
        lines += autoexec
        return "\n".join(lines) + "\n"

    def _calibrate(self, end):
        """Learns the glyphs and colours from the calibration program's screen
        (by `end`), then ends that program (_end_calibration()). The screen is
        drawn once the program has started; until then the picture is the
        shell's, which calibrates nothing. Where a picture can be taken
        while the program draws (STEADY_CALIBRATION), a torn one would leave
        cells not drawn yet read as blank glyphs, so the screen is taken until
        two pictures in a row are the same."""
        previous = None
        while True:
            shot = self._calibration_shot(end)
            try:
                self.rendering = dosbox_screen.Rendering(shot)
                if not self.STEADY_CALIBRATION:
                    break
                rows = dosbox_screen.read_png(shot)
                if rows == previous:
                    break
                previous = rows
                continue
            except dosbox_screen.ScreenError as e:
                previous = None
                if time.monotonic() > end:
                    raise Failure("no calibration screen: %s\n%s" % (e, self.describe())) from None
                if self.CALIBRATION_PAUSE:
                    time.sleep(self.CALIBRATION_PAUSE)
        try:
            self.calibration = dosbox_screen.Calibration(shot)
        except dosbox_screen.ScreenError:
            # The Hercules adapter has three colours, too few to read cells
            # back; screens are compared through the rendering alone.
            self.calibration = None
        self._end_calibration()

    def screen(self):
        """The screen now, read with the calibration of this run (a
        dosbox_screen.Screen)."""
        if self.calibration is None:
            raise Failure("this run has no calibration (%s(calibration_program=...))"
                          % type(self).__name__)
        return self.calibration.read(self._shot_to_read())

    def wait_for(self, text, timeout=None):
        """Waits until `text` stands on the screen; the screen.

        A picture taken while the program draws can be torn (the emulator
        builds the frame line by line as the program changes the cells), so
        a picture that does not read is taken again; if none reads until the
        time-out, the error names the cell."""
        return self._wait_for(text, self.SCREEN_TIMEOUT if timeout is None else timeout, False)

    def _wait_for(self, text, timeout, or_end):
        """The screen once `text` stands on it; with `or_end`, None as soon as
        the program has ended (program_ended())."""
        end = time.monotonic() + timeout
        while True:
            if or_end and self.program_ended():
                return None
            try:
                screen = self.screen()
                if text in screen.text():
                    return screen
                seen = screen.text()
            except dosbox_screen.ScreenError as e:
                seen = "no screen: %s" % e
            if time.monotonic() > end:
                raise Failure("timed out waiting for %r on screen; it shows:\n%s\n%s"
                              % (text, seen, self.describe()))
            if self.SCREEN_PAUSE:
                time.sleep(self.SCREEN_PAUSE)

    def seconds(self):
        """How long the emulator ran, start to end."""
        return self.ended_at - self.started_at

    def _record_times(self):
        # For the measuring scripts: one line a run (the program, the time to
        # its start, the whole run), appended in one write so that runs side
        # by side never mix their lines.
        path = os.environ.get(self.TIMES_VARIABLE) if self.TIMES_VARIABLE else None
        if path:
            line = "%s %.3f %.3f\n" % (self.program.split()[0], self.ready_at - self.started_at,
                                       self.seconds())
            figures.append(path, line)
