// The shared library is built entirely from korvel_core.
