// Sorts the message table of a folder page by the column that the address
// names (#sort=subject, #sort=-subject for the reverse), or that a heading
// link sets.  The rows come in date order, newest first: that order breaks
// ties, and #sort=date brings it back.  Without scripts the table stays so.
(function () {
  'use strict';
  var table = document.getElementById('messages');
  if (!table || !table.tHead || !table.tBodies.length) return;
  var body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  var rows = Array.prototype.slice.call(body.rows);
  var caption = table.caption;
  var first = caption ? caption.textContent : '';

  function column(name) {
    for (var i = 0; i < heads.length; i++) if (heads[i].getAttribute('data-column') === name) return i;
    return -1;
  }
  function key(row, col) {
    var cell = row.cells[col];
    return (cell.getAttribute('data-key') || cell.textContent).toLowerCase();
  }
  function apply() {
    var m = /^#sort=(-?)([a-z]+)$/.exec(location.hash);
    var name = m ? m[2] : 'date';
    var reverse = m ? m[1] === '-' : false;
    var col = column(name);
    if (col < 0) { name = 'date'; reverse = false; col = column('date'); }
    var order = rows.map(function (row, i) { return i; });
    if (name !== 'date') {
      var keys = rows.map(function (row) { return key(row, col); });
      order.sort(function (a, b) {
        var c = keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0;
        return (reverse ? -c : c) || a - b;
      });
    } else if (reverse) {
      order.reverse();
    }
    order.forEach(function (i) { body.appendChild(rows[i]); });
    for (var i = 0; i < heads.length; i++) {
      var link = heads[i].getElementsByTagName('a')[0];
      var own = heads[i].getAttribute('data-column');
      if (i === col) {
        heads[i].setAttribute('aria-sort', (name === 'date') !== reverse ? 'descending' : 'ascending');
        if (link) link.setAttribute('href', '#sort=' + (reverse ? '' : '-') + own);
      } else {
        heads[i].removeAttribute('aria-sort');
        if (link) link.setAttribute('href', '#sort=' + own);
      }
    }
    if (caption) {
      caption.textContent = name === 'date' && !reverse ? first :
        'Sorted by ' + heads[col].textContent.toLowerCase() + (reverse ? ', reversed' : '');
    }
  }
  window.addEventListener('hashchange', apply);
  apply();
})();
