# Third-party libraries of the core, added as the subsystems that need them land.
