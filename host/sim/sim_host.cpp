// FIXME: stub.
