// Before the page's own code: a page served without the isolation headers installs
// isolate-sw.js, which adds them, and loads once more through it. Once is enough: a browser
// that still does not isolate the page is told so by the page (app.js).
'use strict';
(() => {
  if (self.crossOriginIsolated || !self.isSecureContext || !('serviceWorker' in navigator)) return;
  if (sessionStorage.getItem('zorvan-isolate') === 'tried') return;
  sessionStorage.setItem('zorvan-isolate', 'tried');
  navigator.serviceWorker.register('isolate-sw.js').then(
    (registration) => {
      const reload = () => location.reload();
      if (registration.active && navigator.serviceWorker.controller) return reload();
      navigator.serviceWorker.addEventListener('controllerchange', reload);
    },
    (error) => console.warn('isolation service worker: ' + error),
  );
})();
