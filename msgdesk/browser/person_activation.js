// Runs in the viewer's own script world beside the page, where the page's
// scripts cannot reach, and watches what the person does: a link, a submit
// button or a choice in a form's list that the person activated (by mouse
// or keyboard) is remembered with its address. Events that scripts make
// are never trusted, so a script cannot pass for the person.
//
// ornTakeActivation(address, kind) answers whether the navigation to the
// address ("link" or "form") is the one the person started: the address of
// the link activated, or for a form its action (the query the form adds
// aside). A match is used up; the next activation replaces an unused one.
(() => {
  // A navigation follows its activation at once; one that comes much later
  // is not the person's doing any more.
  const lifetimeMs = 10000;
  let activation = null;

  const remember = (kind, address) => {
    activation = kind ? { kind, address, at: performance.now() } : null;
  };
  // The browser and the page may spell an address with more or fewer of its
  // characters percent-encoded.
  const decoded = (address) => {
    try {
      return decodeURI(address);
    } catch {
      return address;
    }
  };
  const withoutQuery = (address) => address.split(/[?#]/)[0];
  const isSubmitControl = (node) =>
    (node instanceof HTMLButtonElement || node instanceof HTMLInputElement) && node.form !== null &&
    (node.type === 'submit' || node.type === 'image');

  addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    for (const node of event.composedPath()) {
      if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.href) {
        remember('link', node.href);
        return;
      }
      if (isSubmitControl(node)) {
        remember('form', node.formAction);
        return;
      }
    }
    remember(null);  // a click elsewhere starts nothing
  }, true);

  // A list whose choice submits its form (the machine selector).
  addEventListener('change', (event) => {
    const list = event.target;
    if (event.isTrusted && list instanceof HTMLSelectElement && list.form !== null) {
      remember('form', list.form.action);
    }
  }, true);

  globalThis.ornTakeActivation = (address, kind) => {
    if (activation === null || activation.kind !== kind || performance.now() - activation.at > lifetimeMs) {
      return false;
    }
    const same = kind === 'link'
      ? decoded(address) === decoded(activation.address)
      : decoded(withoutQuery(address)) === decoded(withoutQuery(activation.address));
    if (same) activation = null;
    return same;
  };
})();
