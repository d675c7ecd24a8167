"""What every real-window test of korval shares: the X server, the window manager, the
compositor (weston) and the Wine prefix a case runs korval in, finding korval's window,
keys, grabs and F12 screenshots, the comparison with korval-sim's pictures, the command
line of a driver, and the cases every window must pass (its ending, a display that goes,
freezes or never answers, the autostart entry's command).

The drivers hold only their cases: korval_e2e.py (the SDL window on X11), wayland_e2e.py
(the Wayland window) and windows_e2e.py (korval.exe under Wine). A case is a function of
one session; a session starts what the case needs and ends it all in close().

The package's rooms: common (constants, screen text, a driver's command line), x11 (the
session every other one builds on), wayland, wine, and cases (the shared cases).
"""

from .common import (DEADLINE, DEBT_FIGURE, Failure, HELP_BOX, MAIN_REGIONS, TEST_CLOCK, TICK_INCREMENT, TICK_SECONDS,
                     TITLE, WHOLE_SCREEN, check, cpu_seconds, debt_of, free_display_number, is_main_screen, log,
                     run_case, send_wm_delete, shows_debt, shows_help)
from .x11 import Session
from .wayland import WaylandSession
from .wine import WineSession
from .cases import (case_autostart_command, case_frozen_display, case_lost_display, case_save_refused, expect_failed_save_said, case_screenshot_failure,
                    case_screenshot_folder, case_silent_display, case_test_clock_refused, ending_case, signal_case,
                    wait_window_name)

__all__ = [
    "DEADLINE", "DEBT_FIGURE", "Failure", "HELP_BOX", "MAIN_REGIONS", "TEST_CLOCK", "TICK_INCREMENT",
    "TICK_SECONDS", "TITLE", "WHOLE_SCREEN", "check", "cpu_seconds", "debt_of", "free_display_number",
    "is_main_screen", "log", "run_case", "send_wm_delete", "shows_debt", "shows_help", "Session", "WaylandSession",
    "WineSession", "case_autostart_command", "case_frozen_display", "case_lost_display", "case_save_refused", "expect_failed_save_said", "case_screenshot_failure",
    "case_screenshot_folder", "case_silent_display", "case_test_clock_refused", "ending_case", "signal_case",
    "wait_window_name"
]
